#include "voice/voice_index_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_env.h"

namespace bx {
namespace {

constexpr VoiceRing kRing{2, 1959};

struct EntryCase {
  const char* name;
  std::string entry;
  int blocks;   // size in blocks of 130560 bytes
  int minutes;
  int date;
};

class EntryRules : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryRules, size_minutes_and_date) {
  const EntryCase& c = GetParam();
  EXPECT_EQ(GetVoiceDataSize(c.entry, kRing), c.blocks * kVoiceBlockBytes);
  EXPECT_EQ(VoiceMinutes(c.entry, kRing), c.minutes);
  EXPECT_EQ(GetVoiceDataDate(c.entry), c.date);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, EntryRules,
    ::testing::Values(
        // 49 blocks in range, 24 of them empty; the minutes count all 49.
        EntryCase{"across_empty_blocks", "230501_101500-3E0-410", 25, 7, 20230501},
        EntryCase{"lower_case_hex", "230501_101500-3e0-410", 25, 7, 20230501},
        // (5 - 1952 + 1957 + 2) blocks; minutes from 11 blocks.
        EntryCase{"wrapped_ring_end", "240229_235959-7A0-005", 12, 2, 20240229},
        // A wrapped run that starts below block 1000 loses the empty blocks.
        EntryCase{"wrapped_from_below_empty_blocks", "230501_101500-3E0-005", 972 - 24, 132, 20230501},
        // Starting inside the empty blocks does not take them off.
        EntryCase{"inside_empty_blocks", "230501_101500-3E8-3F0", 9, 2, 20230501},
        EntryCase{"seven_blocks", "230501_101500-0A0-0A6", 7, 1, 20230501},
        EntryCase{"eight_blocks", "230501_101500-0A0-0A7", 8, 1, 20230501},
        // end = start - 1 counts as a full wrap for the size but 0 blocks for the minutes.
        EntryCase{"end_just_before_start", "230501_101500-0A1-0A0", 1958 - 24, 0, 20230501},
        // Hexadecimal is read up to the first other character.
        EntryCase{"hex_prefix_only", "230501_101500-0AZ-013", 10, 2, 20230501},
        EntryCase{"separators_may_be_either", "230501-101500_0A0_0A8", 9, 2, 20230501},
        // Not 4 pieces at "-" and "_": size and date 0 (minutes use the fixed positions).
        EntryCase{"three_pieces", "230501-1015000A0-0A8X", 0, 2, 0},
        EntryCase{"five_pieces", "230501_101500-0A0-0A8-", 0, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EntryRules, seven_blocks_fall_short_of_the_listing_minimum_eight_do_not) {
  constexpr int kMinimumListedSize = 960000;
  EXPECT_LT(GetVoiceDataSize("230501_101500-0A0-0A6", kRing), kMinimumListedSize);
  EXPECT_GE(GetVoiceDataSize("230501_101500-0A0-0A7", kRing), kMinimumListedSize);
}

TEST(EntryRules, ring_bounds_come_from_the_caller) {
  // Ring 16..32, 30 wrapping to 17: (17 - 30 + 32 - 16 + 2) blocks, less the 24
  // empty ones (a wrapped run starting below block 1000 always loses them).
  EXPECT_EQ(GetVoiceDataSize("230501_101500-01E-011", VoiceRing{0x10, 0x20}), -19 * kVoiceBlockBytes);
  EXPECT_EQ(VoiceMinutes("230501_101500-01E-011", VoiceRing{0x10, 0x20}), 1);
  EXPECT_EQ(VoiceMinutes("230501_101500-01E-011", VoiceRing{0x10, 0x40}), 5);
}

TEST(EntryRules, size_wraps_as_signed_32_bit_instead_of_overflowing) {
  // (2^31 - 24) blocks: 2^31 * 130560 is a multiple of 2^32, leaving -24 blocks.
  EXPECT_EQ(GetVoiceDataSize("230501_101500-0-FFFFFFFFFFFF", kRing), -24 * kVoiceBlockBytes);
}

TEST(EntryRules, logs_size_date_and_malformed_entries) {
  test::LogCapture capture;
  GetVoiceDataSize("230501_101500-3E0-410", kRing);
  GetVoiceDataDate("230501_101500-3E0-410");
  GetVoiceDataSize("230501-101500", kRing);
  GetVoiceDataDate("230501-101500");
  EXPECT_TRUE(capture.contains("GetVoiceDataSize:230501_101500-3E0-410:start=992,end=1040,size=3264000"));
  EXPECT_TRUE(capture.contains("GetVoiceDataDate:230501_101500-3E0-410:date=20230501"));
  EXPECT_TRUE(capture.containsPrefix("GetVoiceDataSize:230501-101500->"));
  EXPECT_TRUE(capture.containsPrefix("GetVoiceDataDate:230501-101500->"));
}

TEST(ListText, formats_date_time_and_minutes) {
  test::LogCapture capture;
  EXPECT_EQ(voiseIndex2List("230501_101500-3E0-410", kRing), "2023/05/01 10:15 7min");
  EXPECT_TRUE(capture.contains("voiseIndex2List:410,3E0,block=49"));
  EXPECT_EQ(voiseIndex2List("240229_235959-7A0-005", kRing), "2024/02/29 23:59 2min");
}

TEST(ListText, short_entry_gives_nothing_and_odd_bytes_show_as_question_marks) {
  EXPECT_EQ(voiseIndex2List("230501_101500-3E0-41", kRing), std::nullopt);
  EXPECT_EQ(VoiceMinutes("230501_101500-3E0-41", kRing), 0);
  EXPECT_EQ(voiseIndex2List(std::string("23\x01" "501_1\xC3\xA9" "000-0A0-0A8"), kRing), "2023/?5/01 1?:?0 2min");
}

TEST(Header, count_and_ring_bounds_in_hexadecimal) {
  const auto header = ParseVoiceIndexHeader("0005(002-7A7)");
  ASSERT_TRUE(header);
  EXPECT_EQ(header->count, 5);
  EXPECT_EQ(header->first, 2);
  EXPECT_EQ(header->last, 0x7A7);

  const auto empty = ParseVoiceIndexHeader("(-");  // three empty pieces read as 0
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->count, 0);
  EXPECT_EQ(empty->last, 0);
}

TEST(Header, fewer_than_three_pieces_is_refused) {
  EXPECT_EQ(ParseVoiceIndexHeader(""), std::nullopt);
  EXPECT_EQ(ParseVoiceIndexHeader("0005"), std::nullopt);
  EXPECT_EQ(ParseVoiceIndexHeader("0005(002"), std::nullopt);
}

TEST(WaveFilename, names_the_file_by_date_time_and_minutes) {
  EXPECT_EQ(GetVoiceWaveFilename("V", "230501_101500-0A0-0A8", kRing), "V/2023-05-01_10-15_2_voice.wav");
  EXPECT_EQ(GetVoiceWaveFilename("/d/voice", "230501_101500-3E0-410", kRing),
            "/d/voice/2023-05-01_10-15_7_voice.wav");
}

TEST(WaveFilename, device_text_that_is_not_digits_never_reaches_the_path) {
  const std::string refused[] = {
      "23/501_101500-0A0-0A8",            // slash in the date
      "230501_..1500-0A0-0A8",            // dot-dot in the time
      "2305O1_101500-0A0-0A8",            // letter O for a zero
      std::string("2305\0" "1_101500-0A0-0A8", 21),  // NUL
      "230501_1 1500-0A0-0A8",            // blank
  };
  for (const auto& entry : refused) {
    test::LogCapture capture;
    EXPECT_EQ(GetVoiceWaveFilename("V", entry, kRing), std::nullopt) << entry;
    EXPECT_TRUE(capture.containsPrefix("GetVoiceWaveFilename:invalid entry:")) << entry;
  }
  EXPECT_EQ(GetVoiceWaveFilename("V", "230501_101500-0A0-0A", kRing), std::nullopt);  // 20 characters
}

}  // namespace
}  // namespace bx
