#pragma once
// The search date: the yyyymmdd number before which neither index list
// shows entries, from a search range item ("3 months", "1 year", "6 か月")
// and today's date.
#include <string>

namespace bx {

inline constexpr int kEarliestSearchDate = 20220101;

// A unit of "month", "months" or "か月" counts months back, any other unit
// years. The result is a plain number, not always a real date: 31 March less
// one month is 20xx0231, which still orders correctly against real dates.
// Years never reach below 20220101; an item without a blank gives 20220101.
int SearchDateFor(const std::string& itemText, int year, int month, int day);

struct CivilDate {
  int year, month, day;
};
// Today in the user's local calendar.
CivilDate TodayLocal();

}  // namespace bx
