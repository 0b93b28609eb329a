#include "platform/loadable_module.h"

#include <gtest/gtest.h>

#include <string>

namespace bx {
namespace {

TEST(LoadableModule, ASymbolOrWhyNot) {
  struct Case {
    const char* file;
    const char* symbol;
    bool found;
    const char* reasonNames;  // what the reason must name when not found
  };
  const Case cases[] = {
      {"libc.so.6", "getpid", true, ""},
      {"libc.so.6", "bx_no_such_symbol", false, "bx_no_such_symbol"},
      {"libbnthvxdl-missing.so", "anything", false, "libbnthvxdl-missing.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.symbol);
    std::string error;
    // Twice: a second call meets the library already loaded, or fails again.
    for (int call = 0; call < 2; ++call) {
      error.clear();
      void* address = loadableModuleSymbol(c.file, c.symbol, error);
      EXPECT_EQ(address != nullptr, c.found);
      if (c.found) {
        EXPECT_EQ(error, "");
      } else {
        EXPECT_NE(error.find(c.reasonNames), std::string::npos) << error;
      }
    }
  }
}

TEST(LoadableModule, AnEntryOnlyBehindItsVersion) {
  // The C library's opterr, 1 until a program sets it, stands for a
  // module's version.
  std::string error;
  EXPECT_NE(loadableModuleEntry({"libc.so.6", "opterr", 1, "getpid"}, error), nullptr) << error;
  EXPECT_EQ(loadableModuleEntry({"libc.so.6", "opterr", 2, "getpid"}, error), nullptr);
  EXPECT_NE(error.find("another version"), std::string::npos) << error;
  EXPECT_EQ(loadableModuleEntry({"libbnthvxdl-missing.so", "version", 1, "entry"}, error), nullptr);
  EXPECT_NE(error.find("libbnthvxdl-missing.so"), std::string::npos) << error;
}

}  // namespace
}  // namespace bx
