// CPU use of the window application while it is connected and idle:
// bnthvxdl --port on the simulator (run in this process, so that its thread
// is not counted), once identification and both lists are done, against a
// minimal Qt Widgets window that does nothing, both running side by side
// over the same span. CPU time is read in nanoseconds from the scheduler
// (/proc/PID/task/*/schedstat, the time on a CPU of every thread), not from
// clock ticks. The span is cut into rounds; the whole span's figure follows.
//
// Usage: idle_cpu_bench [seconds] [rounds]   (default 60 and 5)
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM is set.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "bench/bench_support.h"
#include "sim/instrument.h"

namespace {

namespace fs = std::filesystem;

// Nanoseconds on a CPU of all live threads of pid, and how many there are.
bool cpuNanoseconds(pid_t pid, long long& total, size_t& threads) {
  total = 0;
  threads = 0;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "schedstat");
    long long onCpu = 0;
    if (in >> onCpu) {
      total += onCpu;
      ++threads;
    }
  }
  return !error && threads > 0;
}

void stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const bench::TempFolder folder("bx-idle-bench", std::getenv("BX_BENCH_DIR"));
  if (!folder.ok()) return 1;
  ::setenv("XDG_DOWNLOAD_DIR", folder.path().c_str(), 1);
  ::setenv("BX_PROBE_STAY", "1", 1);

  bench::SimTrace trace;
  bx::sim::Instrument instrument;
  instrument.setTrace(trace.sink());
  std::string error;
  if (!instrument.start(error)) {
    std::fprintf(stderr, "simulator: %s\n", error.c_str());
    return 1;
  }
  const pid_t app = bench::spawnLogged({BX_APP_PATH, "--port", instrument.slavePath()}, folder.file("app.log"));
  const pid_t base = bench::spawnLogged({BX_PROBE_PATH, "minimal"}, folder.file("minimal.log"));
  if (app < 0 || base < 0) {
    std::fprintf(stderr, "could not start the programs\n");
    return 1;
  }
  // Connected: identification, both lists and the closing "#detail" (the
  // second one the instrument sees); then a moment for the last replies.
  size_t cursor = 0;
  const bool connected = trace.next(cursor, {"< #detail"}, 30) && trace.next(cursor, {"< #detail"}, 30);
  std::this_thread::sleep_for(std::chrono::seconds(2));

  std::vector<double> ours, baseline;
  long long appStart = 0, baseStart = 0, appNs = 0, baseNs = 0;
  size_t appThreads = 0, baseThreads = 0, threadsNow = 0;
  bool ok = connected && cpuNanoseconds(app, appStart, appThreads) && cpuNanoseconds(base, baseStart, baseThreads);
  const double spanStart = bench::monotonicSeconds();
  long long appPrev = appStart, basePrev = baseStart;
  double prev = spanStart;
  for (int r = 0; ok && r < rounds; ++r) {
    std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                  std::chrono::duration<double>(static_cast<double>(seconds) / rounds));
    const double now = bench::monotonicSeconds();
    ok = cpuNanoseconds(app, appNs, threadsNow) && threadsNow == appThreads && cpuNanoseconds(base, baseNs, threadsNow);
    const double wallNs = (now - prev) * 1e9;
    ours.push_back(100.0 * static_cast<double>(appNs - appPrev) / wallNs);
    baseline.push_back(100.0 * static_cast<double>(baseNs - basePrev) / wallNs);
    appPrev = appNs, basePrev = baseNs, prev = now;
  }
  const double spanNs = (bench::monotonicSeconds() - spanStart) * 1e9;
  stop(app);
  stop(base);
  if (!ok) {
    std::fprintf(stderr, connected ? "a program ended or started a thread during the span\n"
                                   : "the application did not connect to the simulator (see %s)\n",
                 folder.file("app.log").c_str());
    return 1;
  }

  const double wholeOurs = 100.0 * static_cast<double>(appNs - appStart) / spanNs;
  const double wholeBase = 100.0 * static_cast<double>(baseNs - baseStart) / spanNs;
  std::printf("== idle while connected, %d s in %d rounds (platform %s), %zu threads\n", seconds, rounds,
              std::getenv("QT_QPA_PLATFORM"), appThreads);
  bench::Figure f{"idle_cpu", "CPU while connected and idle, % of one core", "%", 1, bench::summarize(ours),
                  "minimal Qt Widgets window", bench::summarize(baseline),
                  "ours median - baseline median, % of a core (the baseline may be 0)", 0,
                  "ours over the whole span < 0.05 %", true};
  f.ratio = f.ours.median - f.baseline.median;
  f.met = wholeOurs < 0.05;
  bench::report(f);
  std::printf("whole span: ours %.0f us CPU (%.4f %% of a core), baseline %.0f us (%.4f %%)\n",
              static_cast<double>(appNs - appStart) / 1e3, wholeOurs, static_cast<double>(baseNs - baseStart) / 1e3,
              wholeBase);
  return 0;
}
