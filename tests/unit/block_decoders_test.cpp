/*
 * Checks how raw dive log bytes become numbers, Japanese dates and times, and decimal text. The
 * tests build a zeroed block, set the bytes under test and read them back through the decoders,
 * from single bytes and BCD up to whole dates. Bad input has three distinct results: a null block
 * logs and reads zero, an offset outside the block throws, and impossible date fields give no text
 * and a fallback number without logging. Scaled values are then compared with integer arithmetic,
 * and the float formatter with snprintf.
 */
#include "logbook/block_decoders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "logbook/dive_log_text.h"
#include "support/test_env.h"

namespace bx {
namespace {

struct BcdDate {
  uint8_t year, month, day, hour, minute;
};

// Takes the date fields as raw BCD bytes, so 0x23 means year 23. All other bytes stay zero,
// including the exit time, which a test must set itself.
DiveLogBlock blockWithEntry(BcdDate at) {
  DiveLogBlock block(kDiveLogBlockSize, 0);
  block[kYearOffset] = at.year;
  block[kMonthOffset] = at.month;
  block[kDayOffset] = at.day;
  block[kEntryHourOffset] = at.hour;
  block[kEntryMinuteOffset] = at.minute;
  return block;
}

TEST(BlockDecoders, bytes_are_unsigned_little_endian_and_bcd_is_not_validated) {
  DiveLogBlock block(kDiveLogBlockSize, 0);
  block[10] = 0xFF;
  block[11] = 0xFF;
  block[20] = 0x34;
  block[21] = 0x12;
  EXPECT_EQ(NSDataToInt(&block, 10), 255);
  EXPECT_EQ(NSData2ToInt(&block, 10), 65535);
  EXPECT_EQ(NSData2ToInt(&block, 20), 0x1234);
  EXPECT_EQ(NSData2ToInt(&block, 4094), 0);  // last whole u16 of the block

  // The value is high nibble times ten plus low nibble, with no digit check: 0x9F gives 9 * 10 +
  // 15 = 105, and 0xFF gives 150 + 15 = 165.
  const struct {
    uint8_t byte;
    int value;
  } bcd[] = {{0x45, 45}, {0x0A, 10}, {0x9F, 105}, {0xFF, 165}, {0x00, 0}};
  for (const auto& c : bcd) {
    block[100] = c.byte;
    EXPECT_EQ(bcd2bin(&block, 100), c.value) << std::hex << int(c.byte);
  }
}

TEST(BlockDecoders, bytes_outside_the_block_throw_out_of_range) {
  const DiveLogBlock block(kDiveLogBlockSize, 0);
  EXPECT_THROW(NSDataToInt(&block, 4096), std::out_of_range);
  EXPECT_THROW(NSDataToInt(&block, -1), std::out_of_range);
  EXPECT_THROW(NSData2ToInt(&block, 4095), std::out_of_range);  // high byte outside
  EXPECT_THROW(bcd2bin(&block, 5000), std::out_of_range);
  // An empty block is not treated like a null one: it throws even at offset 0 instead of logging
  // and reading zero.
  const DiveLogBlock empty;
  EXPECT_THROW(NSDataToInt(&empty, 0), std::out_of_range);
}

TEST(BlockDecoders, missing_block_logs_and_reads_zero) {
  test::LogCapture log;
  EXPECT_EQ(NSDataToInt(nullptr, 4039), 0);
  EXPECT_EQ(NSData2ToInt(nullptr, 4064), 0);
  EXPECT_EQ(bcd2bin(nullptr, 4038), 0);
  // Compared before the date calls below, so anything those log for the null block does not enter
  // this exact list.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"NSDataToInt:start=4039 data is nil!",
                                                 "NSData2ToInt:start=4064 data is nil!",
                                                 "bcd2bin:start=4038 data is nil!"}));
  // The date fields all read 0, which is no date.
  EXPECT_FALSE(NSDataToNSDateJST(nullptr, kEntryOffsets, 1));
  EXPECT_EQ(NSDataToDateIntJST(nullptr, kEntryOffsets), kInvalidDiveDateNumber);
}

// The stored fields are UTC and the results are nine hours later. In the first case 20:30 on 14
// May becomes 05:30 on 15 May, and the number is 2023 * 10000 + 5 * 100 + 15 = 20230515. The
// century is chosen from the stored UTC date, before the shift: 99/12/30 20:00 becomes 31 December
// 2099, not 1999.
TEST(BlockDecoders, utc_fields_are_shown_in_japan_standard_time) {
  const struct {
    const char* what;
    BcdDate utc;
    // The suffix is the flag passed to the decoder: 1 gives slashes and a colon, 0 gives dashes
    // throughout.
    const char *date1, *date0, *time1, *time0;
    int number;
  } cases[] = {
      {"example", {0x23, 0x05, 0x14, 0x20, 0x30}, "2023/05/15", "2023-05-15", "05:30", "05-30", 20230515},
      {"14:59 keeps the day", {0x23, 0x05, 0x14, 0x14, 0x59}, "2023/05/14", "2023-05-14", "23:59", "23-59", 20230514},
      {"15:00 is the next day", {0x23, 0x05, 0x14, 0x15, 0x00}, "2023/05/15", "2023-05-15", "00:00", "00-00", 20230515},
      {"month rolls over", {0x23, 0x04, 0x30, 0x18, 0x05}, "2023/05/01", "2023-05-01", "03:05", "03-05", 20230501},
      {"year rolls over", {0x23, 0x12, 0x31, 0x15, 0x30}, "2024/01/01", "2024-01-01", "00:30", "00-30", 20240101},
      {"leap day reached", {0x24, 0x02, 0x28, 0x16, 0x00}, "2024/02/29", "2024-02-29", "01:00", "01-00", 20240229},
      {"no leap day in 2023", {0x23, 0x02, 0x28, 0x16, 0x00}, "2023/03/01", "2023-03-01", "01:00", "01-00", 20230301},
      {"1999-12-31 only is 19xx", {0x99, 0x12, 0x31, 0x20, 0x00}, "2000/01/01", "2000-01-01", "05:00", "05-00", 20000101},
      {"other 99 dates are 2099", {0x99, 0x12, 0x30, 0x20, 0x00}, "2099/12/31", "2099-12-31", "05:00", "05-00", 20991231},
      {"99/11/30 is 2099", {0x99, 0x11, 0x30, 0x00, 0x00}, "2099/11/30", "2099-11-30", "09:00", "09-00", 20991130},
      {"year 00", {0x00, 0x01, 0x01, 0x00, 0x00}, "2000/01/01", "2000-01-01", "09:00", "09-00", 20000101},
      // bcd2bin does not check digits: 0x0A reads as 10, 0x1A as 20.
      {"non-BCD digits", {0x0A, 0x01, 0x01, 0x00, 0x1A}, "2010/01/01", "2010-01-01", "09:20", "09-20", 20100101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto block = blockWithEntry(c.utc);
    EXPECT_EQ(NSDataToNSDateJST(&block, kEntryOffsets, 1), c.date1);
    EXPECT_EQ(NSDataToNSDateJST(&block, kEntryOffsets, 0), c.date0);
    EXPECT_EQ(NSDataToNSDateJST(&block, kEntryOffsets, 7), c.date0);  // any flag but 1
    EXPECT_EQ(NSDataToNSTimeJST(&block, kEntryOffsets, 1), c.time1);
    EXPECT_EQ(NSDataToNSTimeJST(&block, kEntryOffsets, 0), c.time0);
    EXPECT_EQ(NSDataToDateIntJST(&block, kEntryOffsets), c.number);
  }
}

// The block holds one date, which both offset sets use. Entry 14:50 UTC is 23:50 in Japan; exit
// 15:10 UTC on that same stored date is 00:10 the next day, so the two Japanese dates differ.
TEST(BlockDecoders, exit_time_is_read_against_the_entry_date) {
  auto block = blockWithEntry({0x23, 0x05, 0x14, 0x14, 0x50});
  block[kExitHourOffset] = 0x15;
  block[kExitMinuteOffset] = 0x10;
  EXPECT_EQ(NSDataToNSTimeJST(&block, kEntryOffsets, 1), "23:50");
  EXPECT_EQ(NSDataToNSTimeJST(&block, kExitOffsets, 1), "00:10");
  EXPECT_EQ(NSDataToNSDateJST(&block, kExitOffsets, 1), "2023/05/15");
}

// Fields are judged as stored, before the nine hours are added, so hour 24 is refused rather than
// carried into the next day. Year 0xA0 decodes to 100 and is out of range, whereas the 0x0A
// accepted above decodes to 10.
TEST(BlockDecoders, invalid_date_fields_give_no_text_and_the_fallback_number) {
  const struct {
    const char* what;
    BcdDate utc;
  } cases[] = {
      {"month 0", {0x23, 0x00, 0x14, 0x10, 0x00}},      {"month 13", {0x23, 0x13, 0x14, 0x10, 0x00}},
      {"day 0", {0x23, 0x05, 0x00, 0x10, 0x00}},        {"day 32", {0x23, 0x05, 0x32, 0x10, 0x00}},
      {"31 April", {0x23, 0x04, 0x31, 0x10, 0x00}},     {"29 February 2023", {0x23, 0x02, 0x29, 0x10, 0x00}},
      {"29 February 2099", {0x99, 0x02, 0x29, 0x00, 0x00}},
      {"hour 24", {0x23, 0x05, 0x14, 0x24, 0x00}},      {"minute 60", {0x23, 0x05, 0x14, 0x10, 0x60}},
      {"year above 99", {0xA0, 0x05, 0x14, 0x10, 0x00}}, {"all zero", {0, 0, 0, 0, 0}},
  };
  test::LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto block = blockWithEntry(c.utc);
    EXPECT_FALSE(NSDataToNSDateJST(&block, kEntryOffsets, 1));
    EXPECT_FALSE(NSDataToNSTimeJST(&block, kEntryOffsets, 0));
    EXPECT_EQ(NSDataToDateIntJST(&block, kEntryOffsets), kInvalidDiveDateNumber);
  }
  EXPECT_TRUE(log.lines().empty());  // a date that does not parse is not logged
}

// The exact decimal of value / 10^decimals, as reference for the float path.
std::string exactDecimal(long value, int decimals) {
  long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  std::string fraction = std::to_string(std::labs(value) % scale);
  // Restores leading zeros that to_string drops: 5 with two decimals has the fraction "5", which
  // must become "05" to give "0.05".
  fraction.insert(0, static_cast<size_t>(decimals) - fraction.size(), '0');
  // The sign is written separately because the whole part can be zero: -1 with one decimal is 0
  // and 1, and must still print "-0.1".
  return (value < 0 ? "-" : "") + std::to_string(std::labs(value) / scale) + "." + fraction;
}

std::string fixed(float value, int decimals) {
  std::string text;
  AppendFixed(text, value, decimals);
  return text;
}

TEST(BlockDecoders, scaled_values_print_as_exact_decimals) {
  EXPECT_EQ(fixed(DiveLogDepth(1834), 2), "18.34");
  EXPECT_EQ(fixed(DiveLogDepth(0), 2), "0.00");
  EXPECT_EQ(fixed(DiveLogDepth(65535), 2), "655.35");
  // Raw values are 16-bit two's complement in tenths of a degree: 0xFFEC is 65516 - 65536 = -20,
  // printed as "-2.0".
  const struct {
    int raw;
    const char* text;
  } temperatures[] = {{0x7FFF, "3276.7"}, {0x8000, "-3276.8"}, {0xFFFF, "-0.1"},
                      {0x00FA, "25.0"},   {0xFFEC, "-2.0"},    {0, "0.0"}};
  for (const auto& t : temperatures) {
    EXPECT_EQ(fixed(DiveLogHeaderTemperature(t.raw), 1), t.text) << t.raw;
    EXPECT_EQ(fixed(DiveLogRecordTemperature(t.raw), 1), t.text) << t.raw;
  }
  // One pressure step is 5.12, so 198 gives 198 * 512 = 101376 hundredths, or "1013.76".
  EXPECT_EQ(fixed(DiveLogPressure(198), 2), "1013.76");
  EXPECT_EQ(fixed(DiveLogPressure(0), 2), "0.00");
  EXPECT_EQ(fixed(DiveLogPressure(255), 2), "1305.60");

  // Covers every 16-bit input, since float rounding could go wrong at a single value. ASSERT stops
  // at the first mismatch instead of reporting thousands.
  for (int raw = 0; raw <= 0xFFFF; ++raw) {
    const long s16 = raw >= 0x8000 ? raw - 0x10000 : raw;
    ASSERT_EQ(fixed(DiveLogDepth(raw), 2), exactDecimal(raw, 2)) << raw;
    ASSERT_EQ(fixed(DiveLogHeaderTemperature(raw), 1), exactDecimal(s16, 1)) << raw;
    ASSERT_EQ(fixed(DiveLogRecordTemperature(raw), 1), exactDecimal(s16, 1)) << raw;
  }
  for (int raw = 0; raw <= 0xFF; ++raw) {
    ASSERT_EQ(fixed(DiveLogPressure(raw), 2), exactDecimal(raw * 512L, 2)) << raw;
  }
}

// AppendFixed takes a shortcut through integers; it must give the C
// library's text for any float, ties and negative zero included.
TEST(BlockDecoders, fixed_formatting_matches_printf_in_the_c_locale) {
  std::vector<float> values = {0.0f, -0.0f, -0.04f, 0.005f, 1e11f, -1e11f, 3e12f, 1e30f, 1.0f / 3.0f};
  // Eighths are exact in binary, so 0.125 at two decimals lies exactly between 0.12 and 0.13 and
  // tests the tie rule itself.
  for (int k = -200; k <= 200; ++k) values.push_back(static_cast<float>(k) / 8.0f);  // exact ties
  uint32_t bits = 12345;
  for (int i = 0; i < 20000; ++i) {  // a spread of magnitudes from 1e-3 to 1e7
    // Unsigned wraparound is well defined and the start is fixed, so each run tests the same
    // values.
    bits = bits * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly and, divided by 2^24, give a fraction in [0, 1). The
    // exponent runs from -10 to 23; the cast to int comes before subtracting 10, which would wrap
    // in unsigned arithmetic. The lowest bit sets the sign.
    values.push_back(std::ldexp(static_cast<float>(bits >> 8) / 16777216.0f, static_cast<int>(bits % 34) - 10) *
                     (bits & 1 ? -1.0f : 1.0f));
  }
  for (const float v : values) {
    for (int decimals = 0; decimals <= 7; ++decimals) {
      // The longest text comes from 1e30 with seven decimals: 31 digits, a point and 7 more, well
      // within 80.
      char expected[80];
      std::snprintf(expected, sizeof expected, "%.*f", decimals, static_cast<double>(v));
      ASSERT_EQ(fixed(v, decimals), expected) << decimals;
    }
  }
}

}  // namespace
}  // namespace bx
