#pragma once
// Calendar dates and times of day on the clock the lists show, counted in
// whole minutes so that two of them compare and subtract directly. No time
// zone is involved: callers pass times that are already on the same clock.
#include <cstdint>
#include <optional>

namespace bx {

struct WallClockTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// A real Gregorian date (years 1..9999) and a time of day 00:00 to 23:59.
bool IsValidWallClock(const WallClockTime& t);
// Minutes since 1970-01-01 00:00 of the same clock; nullopt when invalid.
std::optional<int64_t> WallClockMinutes(const WallClockTime& t);
WallClockTime WallClockFromMinutes(int64_t minutes);

}  // namespace bx
