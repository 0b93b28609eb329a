#include "logbook/dive_log_text.h"

#include <charconv>
#include <cmath>

#include "logbook/saved_names.h"

namespace bx {

std::string DiveLogDateText(const DiveLogBlock* block, DateOffsets offsets, int flag) {
  if (auto text = NSDataToNSDateJST(block, offsets, flag)) return std::move(*text);
  return flag == 1 ? kDatePlaceholderSlashed : kDatePlaceholderDashed;
}

std::string DiveLogTimeText(const DiveLogBlock* block, DateOffsets offsets, int flag) {
  if (auto text = NSDataToNSTimeJST(block, offsets, flag)) return std::move(*text);
  return flag == 1 ? kTimePlaceholderColon : kTimePlaceholderDashed;
}

std::string DiveLogRowText(const DiveLogBlock& block) {
  std::string text = DiveLogDateText(&block, kEntryOffsets, 1);
  text += ' ';
  text += DiveLogTimeText(&block, kEntryOffsets, 1);
  text += ' ';
  AppendInt(text, NSData2ToInt(&block, kDiveTimeOffset));
  text += "min";
  return text;
}

std::string DiveLogBaseName(const DiveLogBlock& block) {
  std::string name = DiveLogDateText(&block, kEntryOffsets, 0);
  name += '_';
  name += DiveLogTimeText(&block, kEntryOffsets, 0);
  name += '_';
  AppendInt(name, NSData2ToInt(&block, kDiveTimeOffset));
  return name;
}

std::string DiveLogCsvFileName(const DiveLogBlock& block) { return DiveFileName(DiveLogBaseName(block)); }

void AppendInt(std::string& out, int value) {
  char buf[16];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}

void AppendFixed(std::string& out, float value, int decimals) {
  // Fast path, same text as to_chars: with at most 6 decimals, value x 10^d is
  // exact in double (24 + 20 significant bits), so rounding it to an integer
  // in the current (nearest, ties to even) mode rounds the float's exact
  // value as printf does. Formatting that integer is several times cheaper
  // than a fixed-precision to_chars, which matters for the profile rows.
  static constexpr double kScale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
  if (decimals >= 0 && decimals <= 6 && std::isfinite(value) && std::fabs(value) < 1e12f) {
    const double scaled = std::nearbyint(static_cast<double>(value) * kScale[decimals]);
    long long units = static_cast<long long>(std::fabs(scaled));
    if (std::signbit(value)) out += '-';  // "-0.0" for small negatives, as printf writes
    long long whole = units;
    for (int i = 0; i < decimals; ++i) whole /= 10;
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
    out.append(digits, end);
    if (decimals > 0) {
      out += '.';
      char fraction[6];
      for (int i = decimals - 1; i >= 0; --i, units /= 10) fraction[i] = static_cast<char>('0' + units % 10);
      out.append(fraction, static_cast<size_t>(decimals));
    }
    return;
  }
  // Widest case: a float's 39 integer digits, sign, point and decimals.
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (result.ec == std::errc()) out.append(buf, result.ptr);
}

}  // namespace bx
