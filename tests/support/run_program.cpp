/*
 * Runs programs through /bin/sh in two ways: runProgram() blocks until the output ends, while
 * BackgroundProgram holds the child's id until wait() or the destructor reaps it.
 */
#include "support/run_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace bx::test {

ProgramRun runProgram(const std::string& command) {
  ProgramRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  // pclose() gives a wait status, not an exit code: a shell that ends with "exit 3" reads as 3,
  // one killed by a signal as -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

BackgroundProgram::BackgroundProgram(const std::string& command) {
  const std::string line = "exec " + command;
  const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) pid_ = pid;
}

BackgroundProgram::~BackgroundProgram() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

void BackgroundProgram::signal(int number) const {
  if (pid_ > 0) ::kill(pid_, number);
}

int BackgroundProgram::wait() {
  int status = 0;
  if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
  // A reaped id may be given to another process, so it is forgotten here. The destructor then
  // kills nothing, and a second wait() returns -1.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace bx::test
