// The longest stall of the window's main loop during a voice download of
// the whole voice ring (about 252 MB) from the unthrottled simulator: the
// real window application (bnthvxdl --port, offscreen), driven through its
// widgets as a person would: select the first clip, press the download
// button, close the "download complete" message. A 0 ms timer beats on
// every pass of the main loop (it keeps the loop from sleeping, so a gap
// between two beats is time the loop spent on something else); the clock
// runs from the press to the first beat after the WAV is renamed into
// place (seen by inotify on the voice folder). An event filter on the
// application notes which event started each stretch, so that the worst
// stalls say what ran. Baseline: the same beat in the same window,
// connected and idle, over one-second spans.
//
// Usage: download_stall_bench [rounds]   (default 5; BX_BENCH_DIR: where the
// downloads folder goes). Runs on Qt's offscreen platform unless
// QT_QPA_PLATFORM is set.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "bench/bench_support.h"
#include "bench/window_probe.h"
#include "sim/instrument.h"

namespace {

constexpr double kFrameMs = 16;

struct Stall {
  double ms;
  std::string what;
};

std::string describe(QObject* receiver, QEvent* event) {
  std::string text = std::to_string(static_cast<int>(event->type()));
  switch (event->type()) {
    case QEvent::Timer:
      text = "timer";
      break;
    case QEvent::MetaCall:
      text = "queued call (a posted task)";
      break;
    case QEvent::Paint:
      text = "paint";
      break;
    case QEvent::UpdateRequest:
      text = "update request";
      break;
    case QEvent::DeferredDelete:
      text = "deferred delete";
      break;
    default:
      text = "event " + text;
  }
  text += std::string(" to ") + receiver->metaObject()->className();
  if (auto* timer = qobject_cast<QTimer*>(receiver)) text += " of " + std::to_string(timer->interval()) + " ms";
  if (!receiver->objectName().isEmpty()) text += " " + receiver->objectName().toStdString();
  return text;
}

// Beats on every pass of the main loop and keeps the longest gaps of the
// span being measured, each with the event that took most of it.
class StallWatch : public QObject {
 public:
  StallWatch() {
    qApp->installEventFilter(this);
    beat_.setInterval(0);
    QObject::connect(&beat_, &QTimer::timeout, this, [this] { onBeat(); });
    beat_.start();
  }
  std::function<void()> afterBeat;

  void startSpan() {
    worst_.clear();
    spanMax_ = 0;
    measuring_ = true;
  }
  // The longest gap of the span and its worst stalls, longest first.
  double endSpan(std::vector<Stall>& worst) {
    measuring_ = false;
    worst = worst_;
    return spanMax_;
  }

  bool eventFilter(QObject* receiver, QEvent* event) override {
    // Described now: the receiver or the event may be gone once delivered.
    if (measuring_ && receiver != &beat_ && started_.size() < 4096) {
      started_.push_back({bench::monotonicSeconds(), describe(receiver, event)});
    }
    return false;
  }

 private:
  struct Started {
    double at;
    std::string what;
  };

  void onBeat() {
    const double now = bench::monotonicSeconds();
    if (measuring_ && last_ > 0) {
      const double gapMs = (now - last_) * 1e3;
      spanMax_ = std::max(spanMax_, gapMs);
      if (gapMs > 2) keep(gapMs, culprit(now));
    }
    started_.clear();
    last_ = bench::monotonicSeconds();
    if (afterBeat) afterBeat();
  }
  // The first event of the gap (the outermost: events sent from inside it
  // come later) and the one whose delivery ran longest before the next
  // event began (often one sent from inside the first).
  std::string culprit(double now) {
    if (started_.empty()) return "no event (the loop itself, or the process was not running)";
    double longest = -1;
    std::string what;
    for (size_t i = 0; i < started_.size(); ++i) {
      const double end = i + 1 < started_.size() ? started_[i + 1].at : now;
      if (end - started_[i].at > longest) {
        longest = end - started_[i].at;
        what = started_[i].what + ", " + std::to_string(static_cast<int>(longest * 1e3)) + " ms";
      }
    }
    return "began with " + started_.front().what + "; longest stretch after " + what;
  }
  void keep(double ms, std::string what) {
    worst_.push_back({ms, std::move(what)});
    std::sort(worst_.begin(), worst_.end(), [](const Stall& a, const Stall& b) { return a.ms > b.ms; });
    if (worst_.size() > 5) worst_.pop_back();
  }

  QTimer beat_;
  std::vector<Started> started_;
  std::vector<Stall> worst_;
  double last_ = 0;
  double spanMax_ = 0;
  bool measuring_ = false;
};

// Drives the rounds from the beat: each step waits for what the user
// would wait for, then acts.
class Driver {
 public:
  Driver(int rounds, bench::FileWatch& wavs) : rounds_(rounds), wavs_(wavs) {
    watch_.afterBeat = [this] { step(); };
  }

 private:
  enum Phase { WaitReady, Idle, Pressed, Closing, Done };

  bool ready() {
    auto* button = bench::findWidget<QAbstractButton>("button_download_voice");
    auto* table = bench::findWidget<QTableView>("view_voice_index");
    return button && button->isEnabled() && table && table->model() && table->model()->rowCount() > 0 &&
           !QApplication::activeModalWidget();
  }

  void step() {
    const double now = bench::monotonicSeconds();
    switch (phase_) {
      case WaitReady:
        if (!ready()) {
          if (now - since_ > 60) fail("the window never showed the voice list with the download button on");
          return;
        }
        if (!idleDone_) {
          phase_ = Idle;
          since_ = now;
          watch_.startSpan();
          return;
        }
        press(now);
        return;
      case Idle:
        if (now - since_ < idleSpan_) return;
        idleMs_.push_back(watch_.endSpan(idleWorst_));
        idleDone_ = idleMs_.size() >= static_cast<size_t>(rounds_);
        phase_ = WaitReady;
        since_ = now;
        return;
      case Pressed: {
        double inPlace = 0;
        if (!wavs_.arrival(static_cast<size_t>(stallMs_.size()), 0, inPlace)) {
          if (now - since_ > 300) fail("no WAV after 300 s");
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
    bench::findWidget<QTableView>("view_voice_index")->selectRow(0);
    phase_ = Pressed;
    since_ = now;
    watch_.startSpan();
    bench::findWidget<QAbstractButton>("button_download_voice")->click();
  }

  void fail(const char* why) {
    std::fprintf(stderr, "download_stall_bench: %s\n", why);
    phase_ = Done;
    QCoreApplication::exit(1);
  }

  void finish() {
    std::printf("== voice download of the whole ring in the window (offscreen); press to the WAV in place:\n");
    const bench::Stats download = bench::summarize(downloadS_);
    std::printf("  download %.3f / %.3f / %.3f s (min / median / max)\n", download.min, download.median,
                download.max);
    bench::Figure f{"download_stall", "longest main-loop stall during a 252 MB download (window)", "ms", 1,
                    bench::summarize(stallMs_), "the same window connected and idle",
                    bench::summarize(idleMs_), "ours median / baseline median", 0, "max <= 16 ms", true};
    f.ratio = f.baseline.median > 0 ? f.ours.median / f.baseline.median : 0;
    f.met = f.ours.max <= kFrameMs;
    bench::report(f);
    std::sort(worst_.begin(), worst_.end(), [](const Stall& a, const Stall& b) { return a.ms > b.ms; });
    std::printf("  worst stalls of all rounds, and what ran in each:\n");
    for (size_t i = 0; i < worst_.size() && i < 8; ++i) {
      std::printf("    %8.1f ms  %s\n", worst_[i].ms, worst_[i].what.c_str());
    }
    std::fflush(stdout);
    QCoreApplication::exit(0);
  }

  StallWatch watch_;
  int rounds_;
  bench::FileWatch& wavs_;
  Phase phase_ = WaitReady;
  double since_ = bench::monotonicSeconds();
  double idleSpan_ = 1.0;
  bool idleDone_ = false;
  std::vector<double> idleMs_, stallMs_, downloadS_;
  std::vector<Stall> idleWorst_, worst_;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const bench::TempFolder folder("bx-stall-bench", std::getenv("BX_BENCH_DIR"));
  if (!folder.ok()) return 1;
  ::setenv("XDG_DOWNLOAD_DIR", folder.path().c_str(), 1);
  const std::filesystem::path voice = folder.path() / "Bnthvxdl" / "voice";
  std::filesystem::create_directories(voice);
  bench::FileWatch wavs(voice.string(), "_voice.wav");

  bx::sim::Config config;
  config.bytesPerSecond = 0;
  config.clips = {{config.referenceDate.plusDays(-1), 10, 0, 0, 0x002, 0x7A7}};
  bx::sim::Instrument instrument(config);
  std::string error;
  if (!wavs.ok() || !instrument.start(error)) {
    std::fprintf(stderr, "download_stall_bench: %s\n", wavs.ok() ? error.c_str() : "inotify failed");
    return 1;
  }
  return bench::runWindowOnPort<Driver>(argv[0], instrument.slavePath(),
                                        [&] { return std::make_unique<Driver>(rounds, wavs); });
}
