#pragma once
// Runs a shell command as a user would and keeps what it printed.
#include <string>

namespace bx::test {

struct ProgramRun {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string output;
};

// command runs under /bin/sh; add "2>&1" to keep standard error too.
ProgramRun runProgram(const std::string& command);

}  // namespace bx::test
