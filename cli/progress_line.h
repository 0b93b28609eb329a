#pragma once
// What the CLI shows of a run while it goes: on a terminal, one line on
// standard error redrawn in place ("Clip 3 of 25, 41 %, 1.2 MB/s, 40 s
// left"); and, whatever the output, how long nothing has moved, which is
// what --timeout counts.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace bx {

using ProgressClock = std::chrono::steady_clock;

// How far an item has got: bytes where the size is known (a clip), else
// the percent alone (a dive).
struct ItemProgress {
  std::string label;  // "Clip 3 of 25"
  double percent = 0;
  int64_t doneBytes = 0;
  int64_t totalBytes = 0;  // 0: not known
};

// "41 %", then the rate and the time left when they are known (rate > 0).
// ratePerSecond is in bytes when totalBytes is known, else in percent.
std::string progressText(const ItemProgress& progress, double ratePerSecond);
// "52.9 of 58.0 MB (91 %)" or "40 %": how far an item got.
std::string progressAmount(const ItemProgress& progress);

class ProgressLine {
 public:
  // Draws only when terminal is true: a pipe or a file gets nothing of it.
  ProgressLine(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}
  void show(const ItemProgress& progress, ProgressClock::time_point now);
  // Takes the line off the screen, before any other output.
  void clear();

 private:
  std::FILE* out_;
  bool terminal_;
  bool drawn_ = false;
  std::string shown_;
  ProgressClock::time_point drawnAt_{};
  // The item being measured and where it was when it began.
  std::string label_;
  ProgressClock::time_point start_{};
  double startAmount_ = 0;
};

// Counts how long the run has gone without progress: any change of the
// state it is given is progress.
class StallWatch {
 public:
  explicit StallWatch(ProgressClock::time_point now) : since_(now) {}
  void observe(const std::string& state, ProgressClock::time_point now) {
    if (state == state_) return;
    state_ = state;
    since_ = now;
  }
  void moved(ProgressClock::time_point now) { since_ = now; }
  ProgressClock::duration stalledFor(ProgressClock::time_point now) const { return now - since_; }

 private:
  std::string state_;
  ProgressClock::time_point since_;
};

}  // namespace bx
