// The longest stall of the window's main loop when the instrument stops
// reading for 3 s just as the user presses "download voice": the command
// cannot go out until it reads again. The real window application
// (bnthvxdl --port, offscreen) on the simulator; the instrument's reading
// stops as its side of a USB line does when it takes no more: the bench
// holds the serial node open itself and stops the node's output with
// tcflow(TCOOFF), so that a write on it blocks, then starts it again after
// 3 s (TCOON). The span runs from the press to the first beat after the
// instrument reads again; bench/stall_watch.h says how stalls are seen.
// What follows is left to the product (the clip saved, or the download
// given up with a message, which the bench closes): either way the round
// ends when the window is ready again, and the outcome is printed.
// Baseline: the same beat in the same window, connected and idle, over
// one-second spans.
//
// Usage: command_stall_bench [rounds]   (default 3, short mode 1). Runs on
// Qt's offscreen platform unless QT_QPA_PLATFORM is set.
#include <QApplication>
#include <QMessageBox>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

#include "bench/bench_support.h"
#include "bench/stall_watch.h"
#include "bench/window_probe.h"
#include "sim/instrument.h"

namespace {

constexpr double kFrameMs = 16;
constexpr double kStallSeconds = 3;

class Driver {
 public:
  Driver(int rounds, int flowFd, bench::FileWatch& wavs)
      : rounds_(rounds), flowFd_(flowFd), wavs_(wavs), idle_(watch_, rounds) {
    watch_.afterBeat = [this] { step(); };
  }

 private:
  enum Phase { WaitReady, Stalled, Settling, Done };

  void step() {
    const double now = bench::monotonicSeconds();
    switch (phase_) {
      case WaitReady:
        if (!bench::voiceDownloadReady()) {
          if (now - since_ > 60) fail("the window never showed the voice list with the download button on");
          return;
        }
        if (!idle_.done(now)) return;
        if (stallMs_.size() == static_cast<size_t>(rounds_)) return finish();
        press(now);
        return;
      case Stalled: {
        if (now - since_ < kStallSeconds) return;
        ::tcflow(flowFd_, TCOON);
        std::vector<bench::Stall> worst;
        stallMs_.push_back(watch_.endSpan(worst));
        worst_.insert(worst_.end(), worst.begin(), worst.end());
        phase_ = Settling;
        since_ = now;
        return;
      }
      case Settling:
        // The product's answer to the lost time: the clip, or a message.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          double at = 0;
          if (wavs_.arrival(saved_, 0, at)) {
            ++saved_;
          } else {
            messages_.push_back((box->text() + QLatin1Char(' ') + box->informativeText()).simplified().toStdString());
          }
          box->accept();
          phase_ = WaitReady;
          since_ = now;
        } else if (now - since_ > 60) {
          fail("the window neither saved the clip nor said why within 60 s");
        }
        return;
      case Done:
        return;
    }
  }

  void press(double now) {
    ::tcflow(flowFd_, TCOOFF);
    phase_ = Stalled;
    since_ = now;
    watch_.startSpan();
    bench::pressVoiceDownload();
  }

  void fail(const char* why) {
    ::tcflow(flowFd_, TCOON);
    std::fprintf(stderr, "command_stall_bench: %s\n", why);
    phase_ = Done;
    QCoreApplication::exit(1);
  }

  void finish() {
    phase_ = Done;
    std::printf("== \"download voice\" pressed while the instrument reads nothing for %.0f s (window, offscreen)\n",
                kStallSeconds);
    std::printf("  afterwards: %zu clip(s) saved, %zu download(s) ended with a message\n", saved_, messages_.size());
    for (const auto& m : messages_) std::printf("    message: %s\n", m.c_str());
    bench::Figure f{"command_stall", "longest main-loop stall while the instrument stops reading for 3 s", "ms", 1,
                    bench::summarize(stallMs_), "the same window connected and idle", bench::summarize(idle_.ms()),
                    "ours median / baseline median", 0, "max <= 16 ms", true};
    f.ratio = f.baseline.median > 0 ? f.ours.median / f.baseline.median : 0;
    f.met = f.ours.max <= kFrameMs;
    bench::report(f);
    bench::printStalls(worst_);
    QCoreApplication::exit(0);
  }

  bench::StallWatch watch_;
  int rounds_;
  int flowFd_;
  bench::FileWatch& wavs_;
  Phase phase_ = WaitReady;
  double since_ = bench::monotonicSeconds();
  bench::IdleSpans idle_;
  std::vector<double> stallMs_;
  std::vector<bench::Stall> worst_;
  size_t saved_ = 0;
  std::vector<std::string> messages_;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::roundsFrom(argc, argv, 3);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const bench::TempFolder folder("bx-command-stall", std::getenv("BX_BENCH_DIR"));
  if (!folder.ok()) return 1;
  ::setenv("XDG_DOWNLOAD_DIR", folder.path().c_str(), 1);
  const std::filesystem::path voice = folder.path() / "Bnthvxdl" / "voice";
  std::filesystem::create_directories(voice);
  bench::FileWatch wavs(voice.string(), "_voice.wav");

  bx::sim::Config config;
  config.bytesPerSecond = 0;
  bx::sim::Instrument instrument(config);
  std::string error;
  if (!wavs.ok() || !instrument.start(error)) {
    std::fprintf(stderr, "command_stall_bench: %s\n", wavs.ok() ? error.c_str() : "inotify failed");
    return 1;
  }
  // Opened before the application opens the node (it then holds it
  // exclusively): the handle through which the instrument "stops reading".
  const int flowFd = ::open(instrument.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (flowFd < 0) {
    std::fprintf(stderr, "command_stall_bench: %s: %s\n", instrument.slavePath().c_str(), std::strerror(errno));
    return 1;
  }
  const int status = bench::runWindowOnPort<Driver>(argv[0], instrument.slavePath(),
                                                    [&] { return std::make_unique<Driver>(rounds, flowFd, wavs); });
  ::tcflow(flowFd, TCOON);
  ::close(flowFd);
  return status;
}
