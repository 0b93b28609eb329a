#include "logbook/scaled_number.h"

#include <charconv>

namespace bx {
namespace {

// Straight into the caller's room: numbers are a few digits each, and a
// library copy per number cost more than the conversion.
char* writeDigits(char* at, uint64_t value, int width) {
  char* const end = std::to_chars(at, at + 20, value).ptr;
  const int count = static_cast<int>(end - at);
  if (count >= width) return end;
  const int pad = width - count;
  for (int i = count - 1; i >= 0; --i) at[i + pad] = at[i];
  for (int i = 0; i < pad; ++i) at[i] = '0';
  return at + width;
}

char* writeScaled(char* at, int64_t units, int decimals, bool shortest) {
  // The magnitude in unsigned arithmetic, so that INT64_MIN has one too.
  uint64_t magnitude = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  if (units < 0) *at++ = '-';
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  at = writeDigits(at, magnitude / scale, 1);
  uint64_t fraction = magnitude % scale;
  int width = decimals;
  if (shortest) {
    if (fraction == 0) return at;
    while (fraction % 10 == 0) {
      fraction /= 10;
      --width;
    }
  }
  if (width <= 0) return at;
  *at++ = '.';
  return writeDigits(at, fraction, width);
}

void appendScaled(std::string& out, int64_t units, int decimals, bool shortest) {
  char text[kScaledNumberMaxChars];
  out.append(text, writeScaled(text, units, decimals, shortest));
}

}  // namespace

void AppendScaledFixed(std::string& out, int64_t units, int decimals) { appendScaled(out, units, decimals, false); }
void AppendScaledShortest(std::string& out, int64_t units, int decimals) { appendScaled(out, units, decimals, true); }
char* WriteScaledShortest(char* at, int64_t units, int decimals) { return writeScaled(at, units, decimals, true); }

void AppendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace bx
