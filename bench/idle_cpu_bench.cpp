// CPU use of the window application while it is connected and idle: the
// window application (startup_bench_probe app --port, which runs what
// bnthvxdl runs) on the simulator (run in this process, so that its thread
// is not counted), once identification and both lists are done, against a
// minimal Qt Widgets window that does nothing, both running side by side
// over the same span. CPU time is the process clock in nanoseconds
// (CLOCK_PROCESS_CPUTIME_ID: every thread, ended ones too), read inside each
// program by a thread that answers when asked, not 10 ms clock ticks. The
// span is cut into rounds; the whole span's figure follows.
//
// Usage: idle_cpu_bench [seconds] [rounds]   (default 60 and 5; short mode 5 and 1)
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM is set.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "bench/bench_support.h"
#include "sim/instrument.h"

namespace {

// A probe process that tells its CPU time when asked.
class Probe {
 public:
  Probe(const std::vector<std::string>& args, const std::string& log) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]), ::close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ask_ = in[1];
    answers_ = out[0];
  }
  ~Probe() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (ask_ >= 0) ::close(ask_);
    if (answers_ >= 0) ::close(answers_);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  bool ok() const { return pid_ > 0; }

  // The process's CPU time in nanoseconds; false when it did not answer.
  bool cpuNanoseconds(long long& ns) {
    if (::write(ask_, "?", 1) != 1) return false;
    for (;;) {
      for (size_t end; (end = text_.find('\n')) != std::string::npos;) {
        const std::string line = text_.substr(0, end);
        text_.erase(0, end + 1);
        if (std::sscanf(line.c_str(), "cpu %lld", &ns) == 1) return true;  // other lines: "shown ..."
      }
      pollfd fd{answers_, POLLIN, 0};
      char buffer[256];
      if (::poll(&fd, 1, 5000) != 1) return false;
      const ssize_t n = ::read(answers_, buffer, sizeof buffer);
      if (n <= 0) return false;
      text_.append(buffer, static_cast<size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int ask_ = -1, answers_ = -1;
  std::string text_;
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench::shortMode() ? 5 : 60;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : bench::shortMode() ? 1 : 5;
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
  ::setenv("BX_PROBE_CPU", "1", 1);
  Probe app({BX_PROBE_PATH, "app", "--port", instrument.slavePath()}, folder.file("app.log"));
  Probe base({BX_PROBE_PATH, "minimal"}, folder.file("minimal.log"));
  if (!app.ok() || !base.ok()) {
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
  bool ok = connected && app.cpuNanoseconds(appStart) && base.cpuNanoseconds(baseStart);
  const double spanStart = bench::monotonicSeconds();
  long long appPrev = appStart, basePrev = baseStart;
  double prev = spanStart;
  for (int r = 0; ok && r < rounds; ++r) {
    std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                  std::chrono::duration<double>(static_cast<double>(seconds) / rounds));
    const double now = bench::monotonicSeconds();
    ok = app.cpuNanoseconds(appNs) && base.cpuNanoseconds(baseNs);
    const double wallNs = (now - prev) * 1e9;
    ours.push_back(100.0 * static_cast<double>(appNs - appPrev) / wallNs);
    baseline.push_back(100.0 * static_cast<double>(baseNs - basePrev) / wallNs);
    appPrev = appNs, basePrev = baseNs, prev = now;
  }
  const double spanNs = (bench::monotonicSeconds() - spanStart) * 1e9;
  if (!ok) {
    std::fprintf(stderr, connected ? "a program stopped answering during the span\n"
                                   : "the application did not connect to the simulator (see %s)\n",
                 folder.file("app.log").c_str());
    return 1;
  }

  const double wholeOurs = 100.0 * static_cast<double>(appNs - appStart) / spanNs;
  const double wholeBase = 100.0 * static_cast<double>(baseNs - baseStart) / spanNs;
  std::printf("== idle while connected, %d s in %d rounds (platform %s)\n", seconds, rounds,
              std::getenv("QT_QPA_PLATFORM"));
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
