// The window's CPU while 10000 dives are listed at the link's real pace
// (1.2 MB/s), against the command-line program's CPU for the same walk,
// both in the same run: each round runs bnthvxdl-cli --list-only on a
// simulator holding the dives (its whole CPU time, every thread, from
// wait4), then window_walk_probe on the same content (the window's main
// thread during the walk, and its longest frame).
//
// Usage: window_walk_bench [ROUNDS]   (3; short mode: 1 round of 1000 dives)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "sim/instrument.h"

namespace {

double cpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs a program to its end with its standard output on a pipe; its exit
// status (-1: not started) and its CPU time.
int runMeasured(const std::vector<std::string>& args, std::string& output, double& cpu) {
  int readEnd = -1;
  const pid_t pid = bench::spawnPiped(args, readEnd);
  if (pid < 0) return -1;
  char buffer[4096];
  for (ssize_t n; (n = ::read(readEnd, buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
  ::close(readEnd);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  cpu = cpuSeconds(usage);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool cliWalk(int dives, const bench::TempFolder& folder, double& cpu) {
  bx::sim::Config config;
  config.bytesPerSecond = bench::kRealBytesPerSecond;
  config.dives = bx::sim::generateDives(config.referenceDate, dives);
  bx::sim::Instrument instrument(config);
  std::string error;
  if (!instrument.start(error)) {
    std::fprintf(stderr, "window_walk_bench: simulator: %s\n", error.c_str());
    return false;
  }
  std::string output;
  const int status = runMeasured({BX_CLI_PATH, "--port", instrument.slavePath(), "--range", "5", "--list-only",
                                  "--downloads", folder.path().string()},
                                 output, cpu);
  if (status != 0) std::fprintf(stderr, "window_walk_bench: bnthvxdl-cli ended with %d:\n%s", status, output.c_str());
  return status == 0;
}

struct WindowRound {
  double cpu = 0, longestMs = 0;
  int rows = 0, over16 = 0;
};

bool windowWalk(int dives, WindowRound& round) {
  std::string output;
  double processCpu = 0;
  const int status =
      runMeasured({BX_WALK_PROBE_PATH, std::to_string(dives), std::to_string(bench::kRealBytesPerSecond)}, output,
                  processCpu);
  double walk = 0;
  if (status != 0 || std::sscanf(output.c_str(), "walk %lf main_cpu %lf rows %d longest_ms %lf over16 %d", &walk,
                                 &round.cpu, &round.rows, &round.longestMs, &round.over16) != 5) {
    std::fprintf(stderr, "window_walk_bench: window_walk_probe ended with %d:\n%s", status, output.c_str());
    return false;
  }
  if (round.rows != dives) {
    std::fprintf(stderr, "window_walk_bench: the window listed %d of %d dives\n", round.rows, dives);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::roundsFrom(argc, argv, 3, 1);
  const int dives = bench::shortMode() ? 1000 : 10000;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const bench::TempFolder folder("bx-walk-bench", std::getenv("BX_BENCH_DIR"));
  if (!folder.ok()) return 1;
  std::vector<double> cli, window, longest;
  int over16 = 0;
  for (int round = 0; round < rounds; ++round) {
    double cliCpu = 0;
    WindowRound w;
    if (!cliWalk(dives, folder, cliCpu) || !windowWalk(dives, w)) return 1;
    std::printf("round %d: cli %.3f s, window main thread %.3f s, longest frame %.1f ms, %d over 16 ms\n", round + 1,
                cliCpu, w.cpu, w.longestMs, w.over16);
    cli.push_back(cliCpu);
    window.push_back(w.cpu);
    longest.push_back(w.longestMs / 1000);
    over16 += w.over16;
  }
  const std::string what = std::to_string(dives) + " dives listed at 1.2 MB/s";
  bench::Figure cpu{"window_walk", "window main thread CPU, " + what, "s", 1, bench::summarize(window),
                    "bnthvxdl-cli --list-only, whole process", bench::summarize(cli), "ours median / baseline median",
                    0, "<= 3", false};
  cpu.ratio = cpu.baseline.median > 0 ? cpu.ours.median / cpu.baseline.median : 0;
  cpu.met = cpu.ratio <= 3;
  bench::report(cpu);
  const std::vector<double> budget(longest.size(), 1.0 / 60);
  bench::Figure frame{"window_walk", "longest frame, " + what, "ms", 1000, bench::summarize(longest),
                      "a frame at 60 Hz", bench::summarize(budget), "ours max, ms", 0, "max <= 16 ms", false};
  frame.ratio = frame.ours.max * 1000;
  frame.met = frame.ratio <= 16 && over16 == 0;
  bench::report(frame);
  return 0;
}
