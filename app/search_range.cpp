#include "app/search_range.h"

#include <cstdint>
#include <ctime>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace bx {
namespace {

bool isMonthUnit(std::string_view unit) { return unit == "month" || unit == "months" || unit == "か月"; }

}  // namespace

int SearchDateFor(const std::string& itemText, int year, int month, int day) {
  if (itemText.empty()) return kEarliestSearchDate;
  const auto pieces = splitAtBlanks(itemText);
  if (pieces.size() < 2) return kEarliestSearchDate;
  int64_t n = leadingDecimal(pieces[0]);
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
