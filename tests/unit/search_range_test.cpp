#include "app/search_range.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

namespace bx {
namespace {

struct SearchCase {
  const char* name;
  std::string item;
  CivilDate today;
  int expected;
};

class SearchDate : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchDate, from_item_and_today) {
  const SearchCase& c = GetParam();
  EXPECT_EQ(SearchDateFor(c.item, c.today.year, c.today.month, c.today.day), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Items, SearchDate,
    ::testing::Values(
        SearchCase{"three_months_back_into_last_year", "3 months", {2024, 3, 15}, 20231215},
        SearchCase{"one_month_in_the_same_year", "1 month", {2024, 5, 20}, 20240420},
        SearchCase{"japanese_month_unit", "6 か月", {2024, 3, 15}, 20230915},
        // Not a calendar date, but it still orders between 28 Feb and 1 March.
        SearchCase{"end_of_march_less_a_month", "1 month", {2024, 3, 31}, 20240231},
        // Only one year is borrowed, so 15 months from March gives month 0.
        SearchCase{"more_than_a_year_of_months", "15 months", {2024, 3, 10}, 20230010},
        SearchCase{"negative_count_is_one", "-2 months", {2024, 3, 15}, 20240215},
        SearchCase{"count_without_digits_is_zero", "some months", {2024, 3, 15}, 20240315},
        SearchCase{"one_year", "1 year", {2024, 6, 10}, 20230610},
        SearchCase{"any_other_unit_counts_years", "2 weeks", {2024, 6, 10}, 20220610},
        SearchCase{"year_floor_in_2022", "1 year", {2022, 6, 10}, 20220101},
        SearchCase{"years_below_2022", "5 years", {2024, 6, 10}, 20220101},
        // Split at each blank: the unit of "3  months" is the empty piece.
        SearchCase{"double_blank_reads_as_years", "3  months", {2024, 6, 10}, 20220101},
        SearchCase{"single_word", "all", {2024, 6, 10}, 20220101},
        SearchCase{"no_item", "", {2024, 6, 10}, 20220101},
        SearchCase{"huge_count_does_not_overflow", "99999999999 years", {2024, 6, 10}, 20220101}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchDate, recording_dates_against_the_end_of_february_number) {
  const int searchDate = SearchDateFor("1 month", 2024, 3, 31);
  EXPECT_GE(20240301, searchDate);  // listed
  EXPECT_LT(20240228, searchDate);  // not listed
}

TEST(TodayLocal, follows_the_local_time_zone) {
  // Far east and far west of UTC the calendar day differs from UTC's for
  // most of the day; compare each with the UTC date shifted by its offset.
  const char* saved = std::getenv("TZ");
  const std::string savedTz = saved ? saved : "";
  for (const auto& [zone, offsetHours] : {std::pair{"UTC0", 0}, std::pair{"XXX-14", 14}, std::pair{"YYY12", -12}}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    const auto shifted = std::chrono::system_clock::now() + std::chrono::hours(offsetHours);
    const CivilDate today = TodayLocal();
    const std::chrono::year_month_day expected{std::chrono::floor<std::chrono::days>(shifted)};
    EXPECT_EQ(today.year, static_cast<int>(expected.year())) << zone;
    EXPECT_EQ(today.month, static_cast<int>(static_cast<unsigned>(expected.month()))) << zone;
    EXPECT_EQ(today.day, static_cast<int>(static_cast<unsigned>(expected.day()))) << zone;
  }
  if (saved) {
    ::setenv("TZ", savedTz.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace
}  // namespace bx
