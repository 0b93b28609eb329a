// The longest stall of the window's main loop during a voice download, with
// the disk made busy by a parallel writer (another program saving a large
// file, bench::ParallelWriter): the whole voice ring (about 252 MB) from the
// unthrottled simulator, and a clip at the real 1.2 MB/s (31 MB; in the
// short mode 31 MB unthrottled and 2 MB at 1.2 MB/s), where the finish meets the write-back as a user's download
// leaves it. The real window application (bnthvxdl --port, offscreen) is
// driven through its widgets as a person would: select the first clip,
// press the download button, close the "download complete" message. The
// clock runs from the press to the first beat after the WAV is renamed into
// place (seen by inotify on the voice folder); bench/stall_watch.h says how
// stalls are seen and named. Baseline: the same beat in the same window,
// connected and idle, over one-second spans. Each case runs in a child
// process of its own (this program with --case), one window per process.
//
// Usage: download_stall_bench [rounds]   (default 3, short mode 1;
// BX_BENCH_DIR: where the downloads folder goes). Runs on Qt's offscreen
// platform unless QT_QPA_PLATFORM is set.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <spawn.h>
#include <sys/wait.h>

#include <memory>

#include "bench/bench_support.h"
#include "bench/stall_watch.h"
#include "bench/window_probe.h"
#include "sim/instrument.h"

namespace {

using bench::Stall;
using bench::StallWatch;
constexpr double kFrameMs = 16;

struct Case {
  const char* name;
  const char* label;   // in the figure's name
  long bytesPerSecond;  // 0: unthrottled
  int lastBlock;        // the clip runs from block 0x002 to this one
};

const Case kCases[] = {
    {"ring", "a 252 MB download, unthrottled", 0, 0x7A7},
    {"real", "a 31 MB download at 1.2 MB/s", bench::kRealBytesPerSecond, 0x0F0},
    {"real-short", "a 2 MB download at 1.2 MB/s", bench::kRealBytesPerSecond, 0x012},
    {"fast-short", "a 31 MB download, unthrottled", 0, 0x0F0},
};

// Drives the rounds from the beat: each step waits for what the user
// would wait for, then acts.
class Driver {
 public:
  Driver(const Case& c, int rounds, bench::FileWatch& wavs, bench::ParallelWriter& writer)
      : case_(c), rounds_(rounds), wavs_(wavs), writer_(writer), idle_(watch_, rounds) {
    watch_.afterBeat = [this] { step(); };
  }

 private:
  enum Phase { WaitReady, Pressed, Closing, Done };

  void step() {
    const double now = bench::monotonicSeconds();
    switch (phase_) {
      case WaitReady:
        if (!bench::voiceDownloadReady()) {
          if (now - since_ > 60) fail("the window never showed the voice list with the download button on");
          return;
        }
        if (idle_.done(now)) press(now);
        return;
      case Pressed: {
        double inPlace = 0;
        if (!wavs_.arrival(static_cast<size_t>(stallMs_.size()), 0, inPlace)) {
          if (now - since_ > 600) fail("no WAV after 600 s");
          return;
        }
        std::vector<Stall> worst;
        stallMs_.push_back(watch_.endSpan(worst));
        downloadS_.push_back(inPlace - since_);
        worst_.insert(worst_.end(), worst.begin(), worst.end());
        phase_ = Closing;
        since_ = now;
        return;
      }
      case Closing:
        // The "download complete" message follows the WAV; the user closes it.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          box->accept();
          phase_ = stallMs_.size() == static_cast<size_t>(rounds_) ? Done : WaitReady;
          if (phase_ == Done) finish();
          since_ = now;
        } else if (now - since_ > 30) {
          fail("no message after the WAV");
        }
        return;
      case Done:
        return;
    }
  }

  void press(double now) {
    phase_ = Pressed;
    since_ = now;
    watch_.startSpan();
    bench::pressVoiceDownload();
  }

  void fail(const char* why) {
    std::fprintf(stderr, "download_stall_bench: %s\n", why);
    phase_ = Done;
    QCoreApplication::exit(1);
  }

  void finish() {
    std::printf("== voice download in the window (offscreen), %s, disk busy (%.0f MB written beside it, synced every 32 MiB):\n",
                case_.label, writer_.mbWritten());
    const bench::Stats download = bench::summarize(downloadS_);
    std::printf("  press to the WAV in place %.3f / %.3f / %.3f s (min / median / max)\n", download.min,
                download.median, download.max);
    bench::Figure f{"download_stall", std::string("longest main-loop stall during ") + case_.label + ", disk busy",
                    "ms", 1, bench::summarize(stallMs_), "the same window connected and idle",
                    bench::summarize(idle_.ms()), "ours median / baseline median", 0, "max <= 16 ms", true};
    f.ratio = f.baseline.median > 0 ? f.ours.median / f.baseline.median : 0;
    f.met = f.ours.max <= kFrameMs;
    bench::report(f);
    bench::printStalls(worst_);
    QCoreApplication::exit(0);
  }

  StallWatch watch_;
  const Case& case_;
  int rounds_;
  bench::FileWatch& wavs_;
  bench::ParallelWriter& writer_;
  Phase phase_ = WaitReady;
  double since_ = bench::monotonicSeconds();
  bench::IdleSpans idle_;
  std::vector<double> stallMs_, downloadS_;
  std::vector<Stall> worst_;
};

int runCase(char* program, const Case& c, int rounds) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const bench::TempFolder folder("bx-stall-bench", std::getenv("BX_BENCH_DIR"));
  if (!folder.ok()) return 1;
  ::setenv("XDG_DOWNLOAD_DIR", folder.path().c_str(), 1);
  const std::filesystem::path voice = folder.path() / "Bnthvxdl" / "voice";
  std::filesystem::create_directories(voice);
  bench::FileWatch wavs(voice.string(), "_voice.wav");

  bx::sim::Config config;
  config.bytesPerSecond = c.bytesPerSecond;
  config.clips = {{config.referenceDate.plusDays(-1), 10, 0, 0, 0x002, c.lastBlock}};
  bx::sim::Instrument instrument(config);
  std::string error;
  if (!wavs.ok() || !instrument.start(error)) {
    std::fprintf(stderr, "download_stall_bench: %s\n", wavs.ok() ? error.c_str() : "inotify failed");
    return 1;
  }
  bench::ParallelWriter writer(folder.path());
  return bench::runWindowOnPort<Driver>(program, instrument.slavePath(),
                                        [&] { return std::make_unique<Driver>(c, rounds, wavs, writer); });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--case") {
    for (const Case& c : kCases) {
      if (c.name == std::string(argv[2])) return runCase(argv[0], c, std::max(1, std::atoi(argv[3])));
    }
    return 2;
  }
  const int rounds = bench::roundsFrom(argc, argv, 3);
  const std::vector<std::string> cases =
      bench::shortMode() ? std::vector<std::string>{"fast-short", "real-short"} : std::vector<std::string>{"ring", "real"};
  bool ok = true;
  for (const auto& name : cases) {
    std::vector<std::string> args = {"/proc/self/exe", "--case", name, std::to_string(name == "real" ? std::min(rounds, 2) : rounds)};
    std::vector<char*> argv2;
    for (auto& a : args) argv2.push_back(a.data());
    argv2.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    ok = posix_spawn(&pid, argv2[0], nullptr, nullptr, argv2.data(), environ) == 0 && ::waitpid(pid, &status, 0) == pid &&
         WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
  }
  return ok ? 0 : 1;
}
