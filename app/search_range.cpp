#include "app/search_range.h"

#include <cstdint>
#include <ctime>
#include <limits>
#include <string_view>
#include <vector>

namespace bx {
namespace {

std::vector<std::string_view> splitAtBlanks(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const size_t blank = text.find(' ');
    pieces.push_back(text.substr(0, blank));
    if (blank == std::string_view::npos) return pieces;
    text.remove_prefix(blank + 1);
  }
}

// Leading integer with an optional sign; no digits: 0. Saturates, so a long
// run of digits cannot overflow.
int64_t leadingInteger(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  }
  return negative ? -value : value;
}

bool isMonthUnit(std::string_view unit) { return unit == "month" || unit == "months" || unit == "か月"; }

// The value is a signed 32-bit number; wrap as it would.
int wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

int SearchDateFor(const std::string& itemText, int year, int month, int day) {
  if (itemText.empty()) return kEarliestSearchDate;
  const auto pieces = splitAtBlanks(itemText);
  if (pieces.size() < 2) return kEarliestSearchDate;
  int64_t n = leadingInteger(pieces[0]);
  if (n < 0) n = 1;
  if (isMonthUnit(pieces[1])) {
    int64_t m = month - n;
    int64_t y = year;
    // Only one year is borrowed: a count above 12 months gives a month of 0
    // or less, still below every real date of that year.
    if (m <= 0) {
      m += 12;
      y -= 1;
    }
    return wrap32(y * 10000 + m * 100 + day);
  }
  const int64_t y = year - n;
  if (y < 2022) return kEarliestSearchDate;
  return wrap32(y * 10000 + int64_t{month} * 100 + day);
}

CivilDate TodayLocal() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return CivilDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace bx
