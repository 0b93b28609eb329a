// What the start-up and idle benchmarks run as a child process:
//   startup_bench_probe app [bnthvxdl arguments]   the application itself
//   startup_bench_probe minimal                    a minimal Qt Widgets window
// Each prints "shown <CLOCK_MONOTONIC ns>" when its window is first on screen,
// painted, and then quits, unless BX_PROBE_STAY=1, when it runs on until killed.
// With BX_PROBE_CPU=1, a thread answers every byte read from standard input
// with "cpu <ns>", the process's CPU time (CLOCK_PROCESS_CPUTIME_ID: every
// thread, ended ones too), on standard output. It sleeps in read() between
// questions, so it adds nothing to what it measures but its answers.
#include <cstdio>
#include <cstring>

#include "bench/probe_shown.h"
#include "desktop/window_app.h"

int main(int argc, char** argv) {
  if (probe::envSet("BX_PROBE_CPU")) probe::answerCpuQuestions();
  if (argc >= 2 && std::strcmp(argv[1], "minimal") == 0) return probe::minimal(argc - 1, argv + 1);
  if (argc >= 2 && std::strcmp(argv[1], "app") == 0) {
    argv[1] = argv[0];
    return bx::runWindowApp(argc - 1, argv + 1, probe::shown);
  }
  std::fprintf(stderr, "usage: startup_bench_probe app [ARGS] | minimal\n");
  return 2;
}
