// The shared text rules, side by side where they differ on purpose.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/text.h"

namespace bx {
namespace {

TEST(LeadingNumbers, DecimalTakesBlanksAndSignDigitsDoNot) {
  struct Case {
    const char* text;
    int decimal;
    int digits;  // cap 100000
  };
  const Case cases[] = {
      {"15", 15, 15},
      {"  7x", 7, 0},
      {"+5", 5, 0},
      {"-12 months", -12, 0},
      {"", 0, 0},
      {"abc", 0, 0},
      {"99999999999", INT_MAX, 100001},
      {"-99999999999", INT_MIN, 0},
      {"100000", 100000, 100000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(leadingDecimal(c.text), c.decimal) << c.text;
    EXPECT_EQ(leadingDigits(c.text, 100000), c.digits) << c.text;
  }
}

TEST(Splitting, KeepsEmptyPiecesAndAlwaysGivesOne) {
  EXPECT_EQ(splitAtBlanks("cdcwait = 5"), (std::vector<std::string>{"cdcwait", "=", "5"}));
  EXPECT_EQ(splitAtBlanks("OK  a "), (std::vector<std::string>{"OK", "", "a", ""}));
  EXPECT_EQ(splitAtBlanks(""), std::vector<std::string>{""});
  EXPECT_EQ(SplitAtAny("0003(002-7A7)", "()-"), (std::vector<std::string>{"0003", "002", "7A7", ""}));
}

TEST(Wrap32, WrapsAsSigned32BitArithmetic) {
  EXPECT_EQ(wrap32(int64_t{INT_MAX} + 1), INT_MIN);
  EXPECT_EQ(wrap32(-1), -1);
  EXPECT_EQ(wrap32(int64_t{1} << 32), 0);
}

}  // namespace
}  // namespace bx
