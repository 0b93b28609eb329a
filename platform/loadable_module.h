#pragma once
// A library of the program's own that is loaded only when first needed, so
// that a start-up does not pay for what it may never use. It is found as
// the program's own libraries are (the program's run path), stays loaded
// for the rest of the run, and is loaded once however often it is asked for.
#include <string>

namespace bx {

// The address of the symbol named in the library fileName, or nullptr with
// error saying why (the file, and the loader's reason).
void* loadableModuleSymbol(const std::string& fileName, const std::string& symbol, std::string& error);

// A module's entry point, behind the version of the seam it was built for
// (an int the module exports), so that a module left from another build of
// the program is refused instead of called.
struct ModuleEntryPoint {
  const char* file;
  const char* versionSymbol;
  int version;
  const char* entrySymbol;
};

// The entry's address, or nullptr with error saying why.
void* loadableModuleEntry(const ModuleEntryPoint& entry, std::string& error);

}  // namespace bx
