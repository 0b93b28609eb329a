#include "logbook/block_decoders.h"

#include <stdexcept>

#include "logbook/wall_clock.h"
#include "platform/log.h"

namespace bx {
namespace {

uint8_t byteAt(const DiveLogBlock& block, int offset) {
  if (offset < 0 || static_cast<size_t>(offset) >= block.size()) {
    throw std::out_of_range("dive log block read at offset " + std::to_string(offset) + " outside its " +
                            std::to_string(block.size()) + " bytes");
  }
  return block[static_cast<size_t>(offset)];
}

// The process time zone is never consulted: the block's fields are UTC and
// the shown zone is a fixed +9 h without daylight saving time.
using JstDateTime = WallClockTime;

constexpr int kJstOffsetMinutes = 9 * 60;

// The shared steps of the three date decoders: BCD fields, century rule,
// strict validation, UTC to JST.
//
// The fields are first composed as the text "20%02d/%02d/%02d %02d:%02d:00"
// and read back with the pattern "yyyy/MM/dd HH:mm:ss". Composing that text
// cannot fail here: bcd2bin gives at most 165, so every field has two or
// three digits. The "NSDataToNSDateJST:nil!." log line and its 20220101
// fallback therefore never arise; the fields go straight to the strict check
// that reading the text would make. A year field above 99 (a BCD tens nibble
// of A to F) would give a five-digit year that the four-digit pattern does
// not take, so it is refused like month 13.
std::optional<JstDateTime> decodeJst(const DiveLogBlock* block, DateOffsets at) {
  const int y = bcd2bin(block, at.year);
  const int m = bcd2bin(block, at.month);
  const int d = bcd2bin(block, at.day);
  const int hour = bcd2bin(block, at.hour);
  const int minute = bcd2bin(block, at.minute);
  // Only 31 December of year 99 belongs to the 1900s.
  const int year = (y == 99 && m == 12 && d == 31 ? 1900 : 2000) + y;
  if (y > 99) return std::nullopt;
  const auto utc = WallClockMinutes({year, m, d, hour, minute});
  if (!utc) return std::nullopt;
  return WallClockFromMinutes(*utc + kJstOffsetMinutes);
}

void appendDigits(std::string& out, int value, int width) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = n; i < width; ++i) out += '0';
  while (n > 0) out += digits[--n];
}

}  // namespace

int NSDataToInt(const DiveLogBlock* block, int offset) {
  if (!block) {
    log(LogLevel::Error, "NSDataToInt:start=%d data is nil!", offset);
    return 0;
  }
  return byteAt(*block, offset);
}

int NSData2ToInt(const DiveLogBlock* block, int offset) {
  if (!block) {
    log(LogLevel::Error, "NSData2ToInt:start=%d data is nil!", offset);
    return 0;
  }
  // Both bytes are checked before either is used: a value is read whole or not at all.
  const int high = byteAt(*block, offset + 1);
  return byteAt(*block, offset) + 256 * high;
}

int bcd2bin(const DiveLogBlock* block, int offset) {
  if (!block) {
    log(LogLevel::Error, "bcd2bin:start=%d data is nil!", offset);
    return 0;
  }
  const int b = byteAt(*block, offset);
  return (b & 0x0F) + 10 * (b >> 4);
}

std::optional<std::string> NSDataToNSDateJST(const DiveLogBlock* block, DateOffsets offsets, int flag) {
  const auto jst = decodeJst(block, offsets);
  if (!jst) return std::nullopt;
  const char sep = flag == 1 ? '/' : '-';
  std::string text;
  text.reserve(10);
  appendDigits(text, jst->year, 4);
  text += sep;
  appendDigits(text, jst->month, 2);
  text += sep;
  appendDigits(text, jst->day, 2);
  return text;
}

std::optional<std::string> NSDataToNSTimeJST(const DiveLogBlock* block, DateOffsets offsets, int flag) {
  const auto jst = decodeJst(block, offsets);
  if (!jst) return std::nullopt;
  std::string text;
  text.reserve(5);
  appendDigits(text, jst->hour, 2);
  text += flag == 1 ? ':' : '-';
  appendDigits(text, jst->minute, 2);
  return text;
}

int NSDataToDateIntJST(const DiveLogBlock* block, DateOffsets offsets) {
  const auto jst = decodeJst(block, offsets);
  if (!jst) return kInvalidDiveDateNumber;
  return jst->year * 10000 + jst->month * 100 + jst->day;
}

float DiveLogDepth(int raw) { return static_cast<float>(raw) / 100.0f; }

float DiveLogHeaderTemperature(int raw) {
  float t = static_cast<float>(raw) / 10.0f;
  if (t >= 3276.8f) t = t + -6553.6f;
  return t;
}

float DiveLogRecordTemperature(int raw) {
  float t = static_cast<float>(raw) / 10.0f;
  const double wide = t;
  if (wide >= 3276.8) t = static_cast<float>(wide + -6553.6);
  return t;
}

float DiveLogPressure(int raw) { return static_cast<float>(raw) * 5.12f; }

}  // namespace bx
