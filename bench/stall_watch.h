#pragma once
// The longest stalls of a Qt main loop: a 0 ms timer beats on every pass of
// the loop (it keeps the loop from sleeping, so a gap between two beats is
// time the loop spent on something else), and an event filter on the
// application notes which event started each stretch, so that the worst
// stalls say what ran.
#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace bench {

constexpr double kFrameMs = 16;

struct Stall {
  double ms;
  std::string what;
};

inline std::string describe(QObject* receiver, QEvent* event) {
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

// The baseline of the window drivers: once the window is ready for a
// download, rounds one-second spans of the beat with the window idle.
class IdleSpans {
 public:
  IdleSpans(StallWatch& watch, int rounds) : watch_(watch), rounds_(rounds) {}
  // Called on every beat while the window is ready: true once every span
  // is measured.
  bool done(double now) {
    if (ms_.size() >= static_cast<size_t>(rounds_)) return true;
    if (!measuring_) {
      measuring_ = true;
      since_ = now;
      watch_.startSpan();
    } else if (now - since_ >= 1.0) {
      std::vector<Stall> ignored;
      ms_.push_back(watch_.endSpan(ignored));
      measuring_ = false;
    }
    return false;
  }
  const std::vector<double>& ms() const { return ms_; }

 private:
  StallWatch& watch_;
  int rounds_;
  bool measuring_ = false;
  double since_ = 0;
  std::vector<double> ms_;
};

// The worst stalls, longest first, with what ran in each.
inline void printStalls(std::vector<Stall> worst, size_t count = 8) {
  std::sort(worst.begin(), worst.end(), [](const Stall& a, const Stall& b) { return a.ms > b.ms; });
  std::printf("  worst stalls of all rounds, and what ran in each:\n");
  for (size_t i = 0; i < worst.size() && i < count; ++i) std::printf("    %8.1f ms  %s\n", worst[i].ms, worst[i].what.c_str());
  std::fflush(stdout);
}

}  // namespace bench
