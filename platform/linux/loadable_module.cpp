#include "platform/loadable_module.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace bx {

void* loadableModuleSymbol(const std::string& fileName, const std::string& symbol, std::string& error) {
  static std::mutex mutex;
  static std::map<std::string, void*> loaded;
  const std::lock_guard lock(mutex);
  void*& handle = loaded[fileName];
  // A bare file name, so that the loader searches this program's run path:
  // the build tree's module folder in a build, the package's when installed.
  if (!handle) handle = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = ::dlerror();
    error = reason ? reason : fileName + ": cannot be loaded";
    return nullptr;
  }
  ::dlerror();
  void* address = ::dlsym(handle, symbol.c_str());
  if (!address) {
    const char* reason = ::dlerror();
    error = reason ? reason : fileName + ": no " + symbol;
  }
  return address;
}

}  // namespace bx
