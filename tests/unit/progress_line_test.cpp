/*
 * Checks the exact text, amount, rate and time left built from a given progress, and the bytes a
 * progress line writes to a terminal and to a plain stream.
 */
#include "cli/progress_line.h"

#include <gtest/gtest.h>

namespace bx {
namespace {

TEST(ProgressLine, text_rate_and_time_left) {
  struct Case {
    ItemProgress progress;
    // Bytes per second when the byte counts are known, else percent per second; 0 leaves rate and
    // time left out.
    double rate;
    const char* text;
    const char* amount;
  };
  // Time left is the remainder over the rate, to the nearest second: 3'068'000 / 400'000 = 7.67
  // gives 8 s, 40'000 / 900 = 44.4 gives 44 s.
  const Case cases[] = {
      // A clip: bytes known.
      {{"Clip 3 of 25", 41, 2'132'000, 5'200'000}, 0, "Clip 3 of 25, 41 %", "2.1 of 5.2 MB (41 %)"},
      {{"Clip 3 of 25", 41, 2'132'000, 5'200'000}, 400'000, "Clip 3 of 25, 41 %, 400.0 kB/s, 8 s left",
       "2.1 of 5.2 MB (41 %)"},
      {{"Clip 1 of 1", 10, 6'000'000, 60'000'000}, 10'000, "Clip 1 of 1, 10 %, 10.0 kB/s, 1 h 30 min left",
       "6.0 of 60.0 MB (10 %)"},
      {{"Clip 1 of 1", 50, 40'000, 80'000}, 900, "Clip 1 of 1, 50 %, 900 B/s, 44 s left", "40.0 of 80.0 kB (50 %)"},
      // A dive: the percent alone.
      {{"Dive 2 of 3", 40, 0, 0}, 20, "Dive 2 of 3, 40 %, 20.0 %/s, 3 s left", "40 %"},
      {{"Dive 2 of 3", 100, 0, 0}, 20, "Dive 2 of 3, 100 %, 20.0 %/s", "100 %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(progressText(c.progress, c.rate), c.text);
    EXPECT_EQ(progressAmount(c.progress), c.amount);
  }
}

TEST(ProgressLine, nothing_of_it_off_a_terminal_and_cleared_before_other_lines) {
  char* text = nullptr;
  size_t size = 0;
  // text and size are current only after a flush or close, and the buffer must be freed by the
  // caller.
  std::FILE* out = open_memstream(&text, &size);
  const auto now = ProgressClock::now();
  ProgressLine pipe(out, false);
  pipe.show({"Clip 1 of 1", 5, 5, 100}, now);
  pipe.clear();
  std::fflush(out);
  EXPECT_EQ(size, 0u);
  ProgressLine terminal(out, true);
  terminal.show({"Clip 1 of 1", 5, 5, 100}, now);
  terminal.clear();
  terminal.clear();  // once off, nothing more
  std::fclose(out);
  EXPECT_EQ(std::string(text), "\rClip 1 of 1, 5 %\x1b[K\r\x1b[K");
  std::free(text);
}

}  // namespace
}  // namespace bx
