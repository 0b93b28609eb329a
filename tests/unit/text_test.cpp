// The shared text rules, side by side where they differ on purpose.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/text.h"

namespace bx {
namespace {

// Both functions stop at the first character that is not a digit and give 0 when they found none.
// leadingDecimal stops at the limits of int for numbers beyond them instead of wrapping.
TEST(LeadingNumbers, DecimalTakesBlanksAndSignDigitsDoNot) {
  struct Case {
    const char* text;
    int decimal;
    // One above the cap stands for anything larger: "100000" gives 100000 but "99999999999" gives
    // 100001, so a caller can tell a number at the cap from one beyond it.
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
  // Three blanks make four pieces: an empty one between the two adjoining blanks and another after
  // the last.
  EXPECT_EQ(splitAtBlanks("OK  a "), (std::vector<std::string>{"OK", "", "a", ""}));
  EXPECT_EQ(splitAtBlanks(""), std::vector<std::string>{""});
  // Each character of the second argument separates on its own; the closing parenthesis leaves the
  // empty piece at the end.
  EXPECT_EQ(SplitAtAny("0003(002-7A7)", "()-"), (std::vector<std::string>{"0003", "002", "7A7", ""}));
}

TEST(Wrap32, WrapsAsSigned32BitArithmetic) {
  // The sum is made in 64 bits, so the argument itself does not overflow and only wrap32 does the
  // wrapping.
  EXPECT_EQ(wrap32(int64_t{INT_MAX} + 1), INT_MIN);
  EXPECT_EQ(wrap32(-1), -1);
  EXPECT_EQ(wrap32(int64_t{1} << 32), 0);
}

// Characters that reorder or hide the text around them are shown for what
// they are in a terminal or the journal, and dropped from a label, as the
// controls are; ordinary text, Japanese and symbols included, passes.
TEST(TextFromOutside, FormatCharactersAreEscapedOrDroppedLikeControls) {
  struct Case {
    const char* name;
    std::string text;
    std::string escaped;  // escapeControl
    std::string label;    // withoutControls
  };
  // Format characters are escaped by code point, controls byte by byte, so C2 9B becomes two \x
  // escapes. Some literals are split because a hex escape would otherwise swallow a following
  // letter such as "b".
  const Case cases[] = {
      {"right-to-left override", "clip\xe2\x80\xaevaw.exe", "clip\\u{202e}vaw.exe", "clipvaw.exe"},
      {"every embedding and override", "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad.",
       "\\u{202a}\\u{202b}\\u{202c}\\u{202d}.", "."},
      {"isolates", "a\xe2\x81\xa6" "b\xe2\x81\xa9", "a\\u{2066}b\\u{2069}", "ab"},
      {"zero width and marks", "S\xe2\x80\x8bN\xe2\x80\x8f", "S\\u{200b}N\\u{200f}", "SN"},
      {"line and paragraph separators", "1\xe2\x80\xa8" "2\xe2\x80\xa9", "1\\u{2028}2\\u{2029}", "12"},
      {"byte-order mark", "\xef\xbb\xbfOK", "\\u{feff}OK", "OK"},
      {"tag characters", "x\xf3\xa0\x80\x81", "x\\u{e0001}", "x"},
      {"C0 and C1 as before", "\x1b[2J\xc2\x9b", "\\x1b[2J\\xc2\\x9b", "[2J"},
      {"a raw C1 byte", "a\x9b" "b", "a\\x9bb", "ab"},
      {"text stays", "\xe6\x97\xa5\xe6\x9c\xac \xc3\xa9 \xe2\x80\x94 \xf0\x9f\x90\xa0",
       "\xe6\x97\xa5\xe6\x9c\xac \xc3\xa9 \xe2\x80\x94 \xf0\x9f\x90\xa0",
       "\xe6\x97\xa5\xe6\x9c\xac \xc3\xa9 \xe2\x80\x94 \xf0\x9f\x90\xa0"},
      {"neighbours of the ranges stay", "\xe2\x80\x8a\xe2\x80\xaf\xe2\x81\xa5",
       "\xe2\x80\x8a\xe2\x80\xaf\xe2\x81\xa5", "\xe2\x80\x8a\xe2\x80\xaf\xe2\x81\xa5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escapeControl(c.text), c.escaped);
    EXPECT_EQ(withoutControls(c.text), c.label);
  }
}

TEST(Utf8, SequencesAreWellFormedOrNotAtAll) {
  struct Case {
    std::string text;
    bool wellFormed;
  };
  // The refused rows are overlong forms, a surrogate, a value just past U+10FFFF, a sequence cut
  // short and a lone continuation byte. F4 8F BF BF is U+10FFFF itself and passes.
  const Case cases[] = {
      {"", true},           {"ascii", true},     {"\xc3\xa9", true},      {"\xf4\x8f\xbf\xbf", true},
      {"\xc0\xaf", false},  {"\xe0\x80\xaf", false}, {"\xed\xa0\x80", false}, {"\xf4\x90\x80\x80", false},
      {"\xe6\x97", false},  {"\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isWellFormedUtf8(c.text), c.wellFormed) << testing::PrintToString(c.text);
  EXPECT_EQ(utf8CodePoint("\xf0\x9f\x90\xa0", 0, 4), 0x1F420u);
  EXPECT_EQ(hexDigitValue('f'), 15);
  EXPECT_EQ(hexDigitValue('G'), -1);
}

}  // namespace
}  // namespace bx
