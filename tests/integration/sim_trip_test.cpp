// The simulator's dive trip, read by the real controller over the pty: both
// lists as the user sees them, and clips that fall inside dives on the clock
// both lists show.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/link_harness.h"

namespace bx {
namespace {

// "2026/12/12 07:31 44min" (dive) or "2026/12/12 07:35 1min" (clip): the
// shown date and time as minutes since an epoch, and the minutes field.
struct Shown {
  long long start = 0;
  int minutes = 0;
};

bool parseRow(const std::string& row, Shown& shown) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, len = 0;
  char tail[8] = {};
  if (std::sscanf(row.c_str(), "%4d/%2d/%2d %2d:%2d %dmi%1s", &y, &mo, &d, &h, &mi, &len, tail) != 7) return false;
  // Days from a civil date (proleptic Gregorian), enough to order moments.
  const int yy = y - (mo <= 2);
  const int era = yy / 400, yoe = yy - era * 400, mp = (mo + 9) % 12;
  const long long days = era * 146097LL + yoe * 365 + yoe / 4 - yoe / 100 + (153 * mp + 2) / 5 + d - 1;
  shown = {days * 1440 + h * 60 + mi, len};
  return true;
}

TEST(SimTrip, the_lists_hold_40_dives_and_25_clips_and_18_clips_fall_inside_dives) {
  const sim::Config trip = sim::Config::forTrip(sim::Date{test::kTestToday.year, test::kTestToday.month, test::kTestToday.day});
  sim::Config config = trip;
  config.bytesPerSecond = 0;
  test::LinkHarness h(config);
  ASSERT_TRUE(h.connect());

  const std::vector<std::string> dives = h.window.rows(TableId::Log);
  const std::vector<std::string> clips = h.window.rows(TableId::Voice);
  ASSERT_EQ(dives.size(), 40u);
  ASSERT_EQ(clips.size(), 25u);

  std::vector<Shown> diveTimes;
  std::vector<long long> days;
  for (const std::string& row : dives) {
    Shown s;
    ASSERT_TRUE(parseRow(row, s)) << row;
    EXPECT_GE(s.minutes, 25) << row;
    EXPECT_LE(s.minutes, 70) << row;
    diveTimes.push_back(s);
    if (days.empty() || days.back() != s.start / 1440) days.push_back(s.start / 1440);
  }
  // Newest first, on seven consecutive days, an hour or more between dives.
  ASSERT_EQ(days.size(), 7u);
  EXPECT_EQ(days.front() - days.back(), 6);
  for (size_t i = 0; i + 1 < diveTimes.size(); ++i) {
    EXPECT_GE(diveTimes[i].start - (diveTimes[i + 1].start + diveTimes[i + 1].minutes), 60) << dives[i + 1] << " then " << dives[i];
  }

  int inside = 0;
  for (const std::string& row : clips) {
    Shown clip;
    ASSERT_TRUE(parseRow(row, clip)) << row;
    for (const Shown& dive : diveTimes) {
      if (clip.start >= dive.start && clip.start + clip.minutes <= dive.start + dive.minutes) {
        ++inside;
        break;
      }
    }
  }
  EXPECT_EQ(inside, 18);
  EXPECT_EQ(sim::tripContent(trip.referenceDate).clipsInsideDives, 18);

  // Deterministic: the same day gives the same trip.
  const sim::Config again = sim::Config::forTrip(trip.referenceDate);
  EXPECT_EQ(sim::voiceIndexText(again.clips, again.ring), sim::voiceIndexText(trip.clips, trip.ring));
  EXPECT_TRUE(sim::diveBlockFor(again, 39) == sim::diveBlockFor(trip, 39));
}

}  // namespace
}  // namespace bx
