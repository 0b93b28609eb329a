#include <gtest/gtest.h>

#include "protocol/identification.h"

namespace bx {
namespace {

TEST(KindReply, MatchesOnlyTheFirstElevenBytesWithTheirCarriageReturn) {
  EXPECT_TRUE(kindReplyMatches(std::string_view("OK BX340CS\r", 11)));
  EXPECT_TRUE(kindReplyMatches("OK BX340CS\r\n"));
  EXPECT_TRUE(kindReplyMatches("OK BX340CS\rmore text"));
  EXPECT_FALSE(kindReplyMatches("OK BX340CS\n"));
  EXPECT_FALSE(kindReplyMatches("OK BX340C"));
  EXPECT_FALSE(kindReplyMatches("OK BX350CS\r\n"));
  EXPECT_FALSE(kindReplyMatches(""));
}

struct VersionCase {
  const char* field;
  double version;
  bool ack;
};

class FirmwareVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(FirmwareVersion, DecidesTheAcknowledgedTransfer) {
  const auto& c = GetParam();
  const std::string reply = std::string("OK ") + c.field + " B C D E\r\n";
  const DetailResult result = parseDetailReply(reply);
  ASSERT_TRUE(result.accepted);
  EXPECT_DOUBLE_EQ(result.version, c.version);
  EXPECT_EQ(result.ackMode, c.ack);
}

INSTANTIATE_TEST_SUITE_P(Threshold, FirmwareVersion,
                         ::testing::Values(VersionCase{"V1.18b", 1.18, true}, VersionCase{"V1.175", 1.175, true},
                                           VersionCase{"V1.17", 1.17, false}, VersionCase{"Vabc", 0.0, false},
                                           VersionCase{"1.2.0", 1.2, true}, VersionCase{"V1.174", 1.174, false}));

TEST(DetailReply, OrdersTheShownFieldsByTheReplyForm) {
  EXPECT_EQ(parseDetailReply("OK f1 f2 f3 f4 f5\r\n").versionLabel, "f1 f4 f2 f3 f5");
  EXPECT_EQ(parseDetailReply("OK f1 f2 f3 f4 f5 f6").versionLabel, "f1 f5 f2 f4 f6");
}

TEST(DetailReply, ControlCharactersMakeNoFieldsButTwoSpacesDo) {
  // A TAB and the trailing CR LF vanish; the count stays six.
  const auto tabbed = parseDetailReply("OK V1.18\t a b c d\r\n");
  EXPECT_TRUE(tabbed.accepted);
  EXPECT_EQ(tabbed.fieldCount, 6);
  EXPECT_EQ(tabbed.versionLabel, "V1.18 c a b d");
  // An empty field between two spaces turns six fields into the seven-field form.
  const auto doubled = parseDetailReply("OK V1.18 a  b c d");
  EXPECT_TRUE(doubled.accepted);
  EXPECT_EQ(doubled.fieldCount, 7);
  EXPECT_EQ(doubled.versionLabel, "V1.18 c a b d");
}

TEST(DetailReply, RejectsWrongShapes) {
  struct Case {
    std::string reply;
    long fields;
  };
  const Case cases[] = {
      {"OK a b c d", 5},            // too few
      {"OK a b c d e f g", 8},      // too many
      {"NG a b c d e", 6},          // right count, no OK
      {"ok a b c d e", 6},          // case-sensitive
      {std::string("OK a\xff b c d e", 14), 0},  // not UTF-8: no fields at all
      {"", 0},                      // empty: no fields, as "values.count 0" says
      {"\r\n\x01", 0},             // control characters only
  };
  for (const auto& c : cases) {
    const auto result = parseDetailReply(c.reply);
    EXPECT_FALSE(result.accepted) << c.reply;
    EXPECT_EQ(result.fieldCount, c.fields) << c.reply;
  }
}

TEST(DetailReply, DropsControlAndFormatCharactersBeforeSplitting) {
  const struct {
    const char* reply;
    const char* label;
  } cases[] = {
      // U+0085 and DEL go, U+00A0 (a visible space, not a control) stays.
      {"OK V1.180 a\xc2\x85" "b\x7f c\xc2\xa0 d e\r\n", "V1.180 d ab c\xc2\xa0 e"},
      // A right-to-left override or a zero-width space makes no field.
      {"OK V1.180 \xe2\x80\xae" "a b\xe2\x80\x8b c d\r\n", "V1.180 c a b d"},
  };
  for (const auto& c : cases) {
    const auto result = parseDetailReply(c.reply);
    ASSERT_TRUE(result.accepted) << c.reply;
    EXPECT_EQ(result.versionLabel, c.label) << c.reply;
  }
}

TEST(GserReply, TakesTheThirdFieldAfterOkAndKeepsControlsAttached) {
  const auto ok = parseGserReply("OK 01 BX340 00123456 00\r\n");
  ASSERT_TRUE(ok.accepted);
  EXPECT_EQ(ok.serialNumber, "00123456");
  EXPECT_FALSE(parseGserReply("OK 01 BX340 00123456").accepted);        // 4 fields
  EXPECT_FALSE(parseGserReply("OK 01 BX340 00123456 00 x").accepted);   // 6 fields
  EXPECT_FALSE(parseGserReply("NG 01 BX340 00123456 00").accepted);
  // A tab inside field 3 stays part of it (no control removal here).
  EXPECT_EQ(parseGserReply("OK 01 BX340 001\t23 00").serialNumber, "001\t23");
}

}  // namespace
}  // namespace bx
