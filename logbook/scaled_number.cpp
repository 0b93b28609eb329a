/*
 * Writes whole-number units as decimal text by splitting them into the quotient and remainder of a
 * power of ten. Both public scaled functions run through appendScaled and differ only in its last
 * argument.
 */
#include "logbook/scaled_number.h"

#include <charconv>

namespace bx {
namespace {

void appendDigits(std::string& out, uint64_t value, int width) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  if (end - digits < width) out.append(static_cast<size_t>(width - (end - digits)), '0');
  out.append(digits, end);
}

void appendScaled(std::string& out, int64_t units, int decimals, bool shortest) {
  // The magnitude in unsigned arithmetic, so that INT64_MIN has one too.
  uint64_t magnitude = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  if (units < 0) out += '-';
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  appendDigits(out, magnitude / scale, 1);
  uint64_t fraction = magnitude % scale;
  int width = decimals;
  if (shortest) {
    // Zero has to leave here, since the loop below would divide it forever.
    if (fraction == 0) return;
    while (fraction % 10 == 0) {
      fraction /= 10;
      --width;
    }
  }
  if (width <= 0) return;
  out += '.';
  // Padding to width keeps the zeros after the point: 1805 with 2 decimals has fraction 5, written
  // 05, so the text is 18.05.
  appendDigits(out, fraction, width);
}

}  // namespace

void AppendScaledFixed(std::string& out, int64_t units, int decimals) { appendScaled(out, units, decimals, false); }
void AppendScaledShortest(std::string& out, int64_t units, int decimals) { appendScaled(out, units, decimals, true); }

void AppendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace bx
