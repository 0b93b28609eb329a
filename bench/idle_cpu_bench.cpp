// CPU use of the window application while it is connected and idle:
// bnthvxdl --simulate (the built-in simulated instrument, identified, both
// lists read) against a minimal Qt Widgets window that does nothing, both
// running side by side over the same measured span.
//
// Usage: idle_cpu_bench [seconds] [warm-up seconds]   (default 60 and 20)
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM is set.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <chrono>
#include <algorithm>

extern char** environ;

namespace {

pid_t spawn(const std::vector<const char*>& args, const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<const char*> argv = args;
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// User plus system CPU time of a process, in clock ticks.
long long cpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // Fields after the command name, which is in parentheses and may hold blanks.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return utime + stime;
}

size_t countLines(const std::string& path) {
  std::ifstream in(path);
  size_t n = 0;
  std::string line;
  while (std::getline(in, line)) ++n;
  return n;
}

bool contains(const std::string& path, const std::string& needle) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str().find(needle) != std::string::npos;
}

void stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  const int warmUp = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "bnthvxdl-idle-bench";
  fs::create_directories(folder);
  ::setenv("XDG_DOWNLOAD_DIR", folder.c_str(), 1);
  const std::string appLog = (folder / "app.log").string();
  const std::string baseLog = (folder / "minimal.log").string();

  ::setenv("BX_PROBE_STAY", "1", 1);
  const pid_t app = spawn({BX_APP_PATH, "--simulate", "--verbose"}, appLog);
  const pid_t base = spawn({BX_PROBE_PATH, "minimal"}, baseLog);
  if (app < 0 || base < 0) {
    std::fprintf(stderr, "could not start the programs\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(warmUp));
  const size_t linesBefore = countLines(appLog);
  const long long app0 = cpuTicks(app), base0 = cpuTicks(base);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const long long app1 = cpuTicks(app), base1 = cpuTicks(base);
  const size_t linesDuring = countLines(appLog) - linesBefore;
  // Both lists read: the dive log index follows identification and the voice index.
  const bool identified = contains(appLog, "writeString:lh");
  stop(app);
  stop(base);

  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  const double appCpu = (app1 - app0) / tick;
  const double baseCpu = (base1 - base0) / tick;
  std::printf("idle CPU over %d s after a %d s warm-up (platform %s)\n", seconds, warmUp,
              std::getenv("QT_QPA_PLATFORM"));
  std::printf("bnthvxdl --simulate, connected: %7.2f s CPU  %6.3f %% of a core  (%zu log lines)\n", appCpu,
              100 * appCpu / seconds, linesDuring);
  std::printf("minimal Qt Widgets (base):      %7.2f s CPU  %6.3f %% of a core\n", baseCpu,
              100 * baseCpu / seconds);
  std::printf("difference:                     %7.2f s CPU  (target: near zero, under 1 %% of a core)\n",
              appCpu - baseCpu);
  if (!identified) std::printf("warning: the log shows no index load; the application may not have connected\n");
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
