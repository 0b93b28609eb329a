// Start-up to a shown window: the application (as bnthvxdl starts it, with
// the host's USB registry) against a minimal Qt Widgets program, both run
// as fresh processes, alternating, in the same run. The time runs from the
// spawn to the first expose of the window.
//
// Usage: startup_bench [rounds]   (default 15; one warm-up round is not counted)
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM is set.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"

extern char** environ;

namespace {

long long monotonicNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Milliseconds from spawn to "shown", or a negative value on failure.
double timeToShown(const std::string& mode) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const char* argv[] = {BX_PROBE_PATH, mode.c_str(), nullptr};
  pid_t pid = 0;
  const long long start = monotonicNs();
  const int spawned = posix_spawn(&pid, BX_PROBE_PATH, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return -1;
  }
  std::string text;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  long long shown = 0;
  if (std::sscanf(text.c_str(), "shown %lld", &shown) != 1) return -1;
  return static_cast<double>(shown - start) / 1e6;
}


}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The application makes its folders below Downloads: keep them out of the user's.
  const std::string downloads = (std::filesystem::temp_directory_path() / "bnthvxdl-startup-bench").string();
  std::filesystem::create_directories(downloads);
  ::setenv("XDG_DOWNLOAD_DIR", downloads.c_str(), 1);

  std::vector<double> app, minimal;
  for (int round = 0; round <= rounds; ++round) {
    const double a = timeToShown("app");
    const double m = timeToShown("minimal");
    if (a < 0 || m < 0) {
      std::fprintf(stderr, "a probe did not show its window\n");
      return 1;
    }
    if (round == 0) continue;  // warm-up: file caches, font cache
    app.push_back(a);
    minimal.push_back(m);
  }
  std::error_code ignored;
  std::filesystem::remove_all(downloads, ignored);

  std::printf("== start-up to a shown window (platform %s)\n", std::getenv("QT_QPA_PLATFORM"));
  bench::Figure f{"startup", "spawn to the window shown", "ms", 1, bench::summarize(app),
                  "minimal Qt Widgets window", bench::summarize(minimal), "ours median / baseline median", 0,
                  "<= 1.5", true};
  f.ratio = f.ours.median / f.baseline.median;
  f.met = f.ratio <= 1.5;
  bench::report(f);
  return 0;
}
