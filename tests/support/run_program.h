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

// A program started in the background (as "exec COMMAND" under /bin/sh, so
// its id is the program's), for tests that act on it while it runs, e.g.
// send it a signal. Killed at the end if still running.
class BackgroundProgram {
 public:
  explicit BackgroundProgram(const std::string& command);
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  bool started() const { return pid_ > 0; }
  void signal(int number) const;
  // The exit status; -1 when it ended by a signal it did not handle.
  int wait();

 private:
  int pid_ = -1;
};

}  // namespace bx::test
