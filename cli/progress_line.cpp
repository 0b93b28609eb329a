/*
 * Turns an item's progress into text and keeps one terminal line showing it. The drawing side
 * measures a rate from the amounts and times it is handed, passes it to the text builder, and
 * redraws only when the result differs and enough time has passed. Clearing resets the drawn
 * state, so the next call draws at once.
 */
#include "cli/progress_line.h"

#include <cmath>

namespace bx {
namespace {

std::string format(const char* pattern, double a, double b = 0) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

std::string duration(double seconds) {
  // Rounding comes before the unit is chosen, so 59.6 gives "1 min 0 s", not "60 s".
  const long s = std::lround(seconds);
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min";
}

std::string bytes(double count) {
  if (count >= 1e6) return format("%.1f MB", count / 1e6);
  if (count >= 1e3) return format("%.1f kB", count / 1e3);
  return format("%.0f B", count);
}

}  // namespace

std::string progressText(const ItemProgress& progress, double ratePerSecond) {
  std::string text = progress.label + ", " + format("%.0f %%", progress.percent);
  if (ratePerSecond <= 0) return text;
  const bool byBytes = progress.totalBytes > 0;
  // Must be in the same unit as the rate: 5.1 MB left at 1.2 MB/s gives "4 s left".
  const double left = byBytes ? static_cast<double>(progress.totalBytes - progress.doneBytes) : 100 - progress.percent;
  text += ", " + (byBytes ? bytes(ratePerSecond) + "/s" : format("%.1f %%/s", ratePerSecond));
  if (left > 0) text += ", " + duration(left / ratePerSecond) + " left";
  return text;
}

std::string progressAmount(const ItemProgress& progress) {
  if (progress.totalBytes <= 0) return format("%.0f %%", progress.percent);
  const double total = static_cast<double>(progress.totalBytes);
  const double done = static_cast<double>(progress.doneBytes);
  // The total picks the unit for both figures, so 400000 of 2000000 bytes reads "0.4 of 2.0 MB (20
  // %)".
  const char* unit = total >= 1e6 ? "MB" : "kB";
  const double scale = total >= 1e6 ? 1e6 : 1e3;
  return format("%.1f of ", done / scale) + format("%.1f ", total / scale) + unit + format(" (%.0f %%)", progress.percent);
}

void ProgressLine::show(const ItemProgress& progress, ProgressClock::time_point now) {
  if (!terminal_) return;
  const double amount = progress.totalBytes > 0 ? static_cast<double>(progress.doneBytes) : progress.percent;
  // A new label restarts the measurement; the rate is the average since then, without what was
  // already done.
  if (progress.label != label_) {
    label_ = progress.label;
    start_ = now;
    startAmount_ = amount;
  }
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // A rate from less than a second of data only jumps about.
  const double rate = seconds >= 1 ? (amount - startAmount_) / seconds : 0;
  const std::string text = progressText(progress, rate);
  // A few redraws a second are enough to read, and cheap on a slow terminal.
  if (drawn_ && (text == shown_ || now - drawnAt_ < std::chrono::milliseconds(250))) return;
  // The escape erases what a longer previous text would leave behind.
  std::fprintf(out_, "\r%s\x1b[K", text.c_str());
  std::fflush(out_);
  shown_ = text;
  drawn_ = true;
  drawnAt_ = now;
}

void ProgressLine::clear() {
  if (!drawn_) return;
  std::fputs("\r\x1b[K", out_);
  std::fflush(out_);
  drawn_ = false;
}

}  // namespace bx
