/*
 * Converts between calendar fields and a signed count of minutes since 1970-01-01 00:00. Both
 * directions count years from 1 March, which puts the leap day last, and group them in eras of 400
 * years or 146097 days. Going to minutes rejects invalid fields first; coming back does no check.
 */
#include "logbook/wall_clock.h"

namespace bx {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, in 400-year eras.
int64_t daysFromCivil(int y, int m, int d) {
  // January and February belong to the previous year here: 1970-01-01 becomes year 1969, day 306,
  // and comes out as day 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Zero days makes every day of such a month invalid and keeps the index below inside the table.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidWallClock(const WallClockTime& t) {
  return t.year >= 1 && t.year <= 9999 && t.day >= 1 && t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 &&
         t.hour <= 23 && t.minute >= 0 && t.minute <= 59;
}

std::optional<int64_t> WallClockMinutes(const WallClockTime& t) {
  if (!IsValidWallClock(t)) return std::nullopt;
  return daysFromCivil(t.year, t.month, t.day) * 1440 + t.hour * 60 + t.minute;
}

WallClockTime WallClockFromMinutes(int64_t minutes) {
  // Rounds down, so the time of day is never negative: minute -1 gives day -1 and 1439, which is
  // 1969-12-31 23:59.
  int64_t days = minutes >= 0 ? minutes / 1440 : -((-minutes + 1439) / 1440);
  const int64_t inDay = minutes - days * 1440;
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  WallClockTime t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
  t.hour = static_cast<int>(inDay / 60);
  t.minute = static_cast<int>(inDay % 60);
  return t;
}

}  // namespace bx
