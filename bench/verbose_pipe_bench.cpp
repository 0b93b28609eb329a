// Peak memory of the command-line program downloading the largest clip (the
// whole voice ring, about 252 MB; 8 MB in the short mode, too short to show
// any growth) with --verbose, its log going into a pipe that nobody reads,
// against the same download with the log going to /dev/null, in the same
// run. A log that queues every line it cannot write grows with the clip; a
// bounded one stays flat. The peak is the child's VmHWM, read when its WAV
// is in place (the unread pipe may keep the program from ending), and its
// maximum resident set when it has ended. The pipe is drained only after
// that, so that the program can end either way; whether it ended while the
// pipe was still unread is printed beside the figure.
//
// Usage: verbose_pipe_bench [rounds]   (default 1; BX_BENCH_DIR: where the
// files go)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "sim/instrument.h"

namespace {

namespace fs = std::filesystem;

struct Run {
  long peakKb = -1;
  double wavSeconds = 0;  // start to the WAV in place
  bool endedUnread = false;
  bool ok = false;
};

// Waits up to seconds for the child to end; its maximum resident set in kB
// when it did, else -1.
long waitEnded(pid_t pid, double seconds) {
  const double end = bench::monotonicSeconds() + seconds;
  for (;;) {
    int status = 0;
    rusage usage{};
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : 0;
    if (done < 0 || bench::monotonicSeconds() > end) return -1;
    ::usleep(20000);
  }
}

Run downloadOnce(const bx::sim::Config& config, const fs::path& base, bool unreadPipe) {
  Run run;
  bx::sim::Instrument instrument(config);
  std::string error;
  if (!instrument.start(error)) {
    std::fprintf(stderr, "verbose_pipe_bench: simulator: %s\n", error.c_str());
    return run;
  }
  const fs::path downloads = base / (unreadPipe ? "pipe" : "null");
  fs::remove_all(downloads);
  const fs::path voice = downloads / "Bnthvxdl" / "voice";
  fs::create_directories(voice);
  bench::FileWatch watch(voice.string(), "_voice.wav");
  int pipeFds[2] = {-1, -1};
  if (!watch.ok() || ::pipe2(pipeFds, O_CLOEXEC) != 0) return run;
  const int out = unreadPipe ? pipeFds[1] : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
  std::vector<std::string> args = {BX_CLI_PATH, "--verbose", "--port", instrument.slavePath(), "--downloads",
                                   downloads.string(), "--timeout", "1800", "--download-voice", "0"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const double start = bench::monotonicSeconds();
  const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (!unreadPipe) ::close(out);
  if (!spawned) {
    ::close(pipeFds[0]);
    return run;
  }
  double inPlace = 0;
  const bool saved = watch.arrival(0, 900, inPlace);
  run.wavSeconds = inPlace - start;
  run.peakKb = bench::peakResidentKb(std::to_string(pid));
  long endedKb = waitEnded(pid, unreadPipe ? 5 : 60);
  run.endedUnread = endedKb >= 0;
  // Drained now, so that a program held by its log can end.
  std::thread drain([fd = pipeFds[0]] {
    char buffer[65536];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
  });
  if (endedKb < 0) endedKb = waitEnded(pid, 120);
  if (endedKb < 0) {
    ::kill(pid, SIGKILL);
    waitEnded(pid, 10);
  }
  drain.join();
  ::close(pipeFds[0]);
  run.peakKb = std::max(run.peakKb, endedKb);
  run.ok = saved && endedKb > 0;
  if (!run.ok) std::fprintf(stderr, "verbose_pipe_bench: %s: no WAV, or the program failed\n", unreadPipe ? "pipe" : "/dev/null");
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::roundsFrom(argc, argv, 1);
  const bench::TempFolder folder("bx-verbose-pipe", std::getenv("BX_BENCH_DIR"));
  if (!folder.ok()) return 1;
  ::setenv("BNTHVXDL_TODAY", "2026-12-18", 1);
  bx::sim::Config config = bx::sim::Config::forDate({2026, 12, 18});
  config.bytesPerSecond = 0;
  const int lastBlock = bench::shortMode() ? 0x040 : 0x7A7;
  config.clips = {{{2026, 12, 1}, 10, 0, 0, 0x002, lastBlock}};
  const double mb = static_cast<double>(bx::sim::clipSizeFor(config, 0)) / 1e6;

  std::vector<double> nullKb, pipeKb;
  int endedUnread = 0;
  for (int i = 0; i < rounds; ++i) {
    const Run toNull = downloadOnce(config, folder.path(), false);
    const Run toPipe = downloadOnce(config, folder.path(), true);
    if (!toNull.ok || !toPipe.ok) return 1;
    nullKb.push_back(static_cast<double>(toNull.peakKb));
    pipeKb.push_back(static_cast<double>(toPipe.peakKb));
    endedUnread += toPipe.endedUnread ? 1 : 0;
    std::printf("  round %d: WAV in place after %.2f s (/dev/null) and %.2f s (unread pipe)\n", i, toNull.wavSeconds,
                toPipe.wavSeconds);
  }
  std::printf("== --verbose during a %.1f MB clip: the program ended with its log pipe unread in %d of %d rounds\n",
              mb, endedUnread, rounds);
  bench::Figure f{"verbose_pipe", "peak memory, --verbose into an unread pipe", "MB", 1.0 / 1024,
                  bench::summarize(pipeKb), "the same into /dev/null", bench::summarize(nullKb),
                  "ours median - baseline median, MB", 0, "<= 2 MB", true};
  f.ratio = (f.ours.median - f.baseline.median) / 1024;
  f.met = f.ratio <= 2;
  bench::report(f);
  return 0;
}
