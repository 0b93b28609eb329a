/*
 * Formats fields of a dive log block as text for a list row and for file names. Both builders
 * fetch date and time through the same two helpers, flag 1 for the row and flag 0 for the name,
 * then append the dive time in digits. A block that yields no date or time gets a placeholder
 * instead.
 */
#include "divelog/dive_log_text.h"

#include <charconv>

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

std::string DiveLogCsvFileName(const DiveLogBlock& block) { return DiveLogBaseName(block) + "_profile.csv"; }

void AppendInt(std::string& out, int value) {
  char buf[16];
  // The widest int, -2147483648, takes 11 characters, so the buffer holds it and the result needs
  // no error check.
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}

void AppendFixed(std::string& out, float value, int decimals) {
  // Widest case: a float's 39 integer digits, sign, point and decimals.
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  // 39 digits, sign and point leave room for 23 decimals; a conversion that does not fit appends
  // nothing.
  if (result.ec == std::errc()) out.append(buf, result.ptr);
}

}  // namespace bx
