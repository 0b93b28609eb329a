#include "platform/loadable_module.h"

namespace bx {

void* loadableModuleEntry(const ModuleEntryPoint& entry, std::string& error) {
  const auto* version = static_cast<const int*>(loadableModuleSymbol(entry.file, entry.versionSymbol, error));
  if (!version) return nullptr;
  if (*version != entry.version) {
    error = std::string(entry.file) + " is from another version of this program";
    return nullptr;
  }
  return loadableModuleSymbol(entry.file, entry.entrySymbol, error);
}

}  // namespace bx
