/*
 * Checks the dive CSV reader from two sides. Blocks shaped in memory go through the CSV writer
 * into a temporary file, are read back and compared with the raw block bytes, so a mismatch can
 * come from either writer or reader. Text built from the fixed worked example goes straight to the
 * text reader, to test editor changes and exact error messages. The worked example is the usual
 * starting point, and a case changes only the bytes or words it is about.
 */
#include "logbook/dive_csv_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "logbook/block_decoders.h"
#include "logbook/csv_writer.h"
#include "support/test_env.h"
#include "support/worked_example.h"

namespace bx {
namespace {

// Stores the low byte first: 600 (0x0258) becomes 0x58 at offset and 0x02 at offset + 1. Only 16
// bits are kept, and both bytes must lie inside the block.
void putU16(DiveLogBlock& block, int offset, int value) {
  block[static_cast<size_t>(offset)] = static_cast<uint8_t>(value & 0xFF);
  block[static_cast<size_t>(offset) + 1] = static_cast<uint8_t>(value >> 8);
}

int u16(const DiveLogBlock& block, int offset) { return NSData2ToInt(&block, offset); }
// Reads a 16-bit value as two's complement: raw 65516 gives -20, which is -2.0 degrees in the CSV,
// while 32767 stays positive.
int signedTenths(int raw) { return raw >= 32768 ? raw - 65536 : raw; }

class DiveCsvReader : public ::testing::Test {
 protected:
  // Writes the block with the CSV writer and reads the file back.
  DiveCsvRead roundTrip(const DiveLogBlock& block) {
    const auto path = dir_.file("dive_profile.csv");
    // EXPECT rather than ASSERT, because ASSERT can only return from a void function. After a
    // failed save the read still runs, and the caller's check of ok() reports what came of it. The
    // file name is fixed, so a test that calls this twice relies on the second save replacing the
    // first file.
    EXPECT_TRUE(DiveLogCsvSave(&block, path));
    return ReadDiveCsvFile(path);
  }

  // Every value the block holds, as the reader must give it back.
  static void expectBlockValues(const DiveLogBlock& b, const DiveCsv& d) {
    // The entry and exit times are not compared here; tests that care about them check them on
    // their own.
    EXPECT_EQ(d.sampling, b[kSamplingOffset]);
    EXPECT_EQ(d.dayCount, b[kDayCountOffset]);
    EXPECT_EQ(d.cns, b[kCnsOffset]);
    // Bit 6 of the warning byte does not survive the trip, so 0xFF is expected back as 0xBF. The
    // information byte keeps only bits 2 to 5, so 0xFF comes back as 0x3C.
    EXPECT_EQ(d.warning, b[kWarningOffset] & 0xBF);
    EXPECT_EQ(d.information, b[kInformationOffset] & 0x3C);
    EXPECT_EQ(d.safeFactor, b[kSafeFactorOffset]);
    EXPECT_EQ(d.o2Percent, b[kO2PerOffset]);
    // One unit of the stored byte is 512 Pa: 198 gives 101376 Pa, written as 1013.76 hPa.
    EXPECT_EQ(d.pressureOnEntryPa, b[kPressureOnEntryOffset] * 512);
    EXPECT_EQ(d.diveTimeMinutes, u16(b, kDiveTimeOffset));
    EXPECT_EQ(d.maxDepthCm, u16(b, kMaxDepthOffset));
    EXPECT_EQ(d.aveDepthCm, u16(b, kAveDepthOffset));
    EXPECT_EQ(d.temperatureTenths, signedTenths(u16(b, kTemperatureOffset)));
    EXPECT_EQ(d.profileSize, u16(b, kProfileSizeOffset));
    EXPECT_EQ(d.otu, u16(b, kOtuOffset));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(d.bodyNitrogen[static_cast<size_t>(i)], b[kBodyNitrogenOffset + i]);
    // The profile size comes back as stored even when fewer rows do: a size of 600 stays 600 with
    // 512 rows.
    const size_t rows = std::min(d.profileSize, kDiveCsvMaxRows);
    // Must stop here on a mismatch, since the loop below indexes the profile up to rows. It leaves
    // only this helper; the calling test carries on.
    ASSERT_EQ(d.profile.size(), rows);
    for (size_t i = 0; i < rows; ++i) {
      const auto& r = d.profile[i];
      // A row takes 8 bytes and the rows start at offset 0 of the block, so row 1 begins at byte
      // 8.
      const int at = static_cast<int>(i) * 8;
      SCOPED_TRACE("row " + std::to_string(i));
      // The block stores no time per row. It follows from the row index, so with a sampling of 0
      // all rows are at time 0.
      EXPECT_EQ(r.timeSeconds, static_cast<int>(i) * d.sampling);
      EXPECT_EQ(r.depthCm, u16(b, at));
      EXPECT_EQ(r.temperatureTenths, signedTenths(u16(b, at + 2)));
      EXPECT_EQ(r.gasPressure, b[static_cast<size_t>(at) + 4]);
      // Two levels share one byte: 0x30 is an n2 level of 3 and an o2 level of 0.
      EXPECT_EQ(r.n2Level, b[static_cast<size_t>(at) + 5] >> 4);
      EXPECT_EQ(r.o2Level, b[static_cast<size_t>(at) + 5] & 0x0F);
      EXPECT_EQ(r.o2Percent, b[static_cast<size_t>(at) + 6]);
      EXPECT_EQ(r.warning, b[static_cast<size_t>(at) + 7] & 0xBF);
    }
  }

  // GoogleTest builds a new fixture object for each test, so tests do not share this member.
  test::TempDir dir_;
};

TEST_F(DiveCsvReader, worked_example_reads_back_every_field) {
  const auto block = test::workedExampleBlock();
  const auto read = roundTrip(block);
  ASSERT_TRUE(read.ok()) << read.error;
  const auto& d = read.dive;
  ASSERT_TRUE(d.entry.has_value());
  // Literal values, unlike the block comparison below, which derives its expectations from the
  // same bytes the writer used.
  EXPECT_EQ(d.entry->year, 2023);
  EXPECT_EQ(d.entry->month, 5);
  EXPECT_EQ(d.entry->day, 15);
  EXPECT_EQ(d.entry->hour, 5);
  EXPECT_EQ(d.entry->minute, 30);
  ASSERT_TRUE(d.exitTime.has_value());
  EXPECT_EQ(d.exitTime->hour, 6);
  EXPECT_EQ(d.exitTime->minute, 15);
  EXPECT_EQ(d.warning, dive_warning::kSlow | dive_warning::kDecoDepth);
  EXPECT_EQ(d.information, dive_information::kBatteryLow);
  EXPECT_EQ(d.pressureOnEntryPa, 101376);
  EXPECT_EQ(d.temperatureTenths, -20);
  EXPECT_EQ(d.profile[1].warning, record_warning::kSlow | record_warning::kDalm);
  EXPECT_FALSE(d.profileCut());
  expectBlockValues(block, d);
  // The fixed text is read the same as the file.
  const auto fromText = ReadDiveCsvText(test::kWorkedExampleCsv);
  ASSERT_TRUE(fromText.ok()) << fromText.error;
  EXPECT_EQ(fromText.dive.profile.size(), 2u);
}

TEST_F(DiveCsvReader, writer_output_reads_back_at_the_edges) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*shape)(DiveLogBlock&);
  };
  const Case cases[] = {
      // Every byte set: the largest numbers, every flag, the negative temperatures.
      {"all_bits", [](DiveLogBlock& b) {
         // The fill has to come first, as the lines after it put usable values back. The date
         // bytes carry decimal digits in hex: 0x24, 0x02, 0x29 is a leap day, and entry at 23:59
         // with exit at 00:40 passes midnight.
         std::fill(b.begin(), b.end(), 0xFF);
         b[kYearOffset] = 0x24, b[kMonthOffset] = 0x02, b[kDayOffset] = 0x29;
         b[kEntryHourOffset] = 0x23, b[kEntryMinuteOffset] = 0x59, b[kExitHourOffset] = 0x00;
         b[kExitMinuteOffset] = 0x40;
         // Left at 0xFFFF the size would be 65535 and the rows would run on into the header bytes.
         // 504 rows of 8 bytes end at byte 4032, just before them.
         putU16(b, kProfileSizeOffset, 504);
       }},
      // Past the block's room: 512 rows, 504..511 made of header bytes.
      {"profile_past_512", [](DiveLogBlock& b) { putU16(b, kProfileSizeOffset, 600); }},
      {"no_profile", [](DiveLogBlock& b) { putU16(b, kProfileSizeOffset, 0); }},
      {"sampling_zero", [](DiveLogBlock& b) { b[kSamplingOffset] = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh block per case, so one case's edits do not reach the next.
    auto block = test::workedExampleBlock();
    c.shape(block);
    const auto read = roundTrip(block);
    ASSERT_TRUE(read.ok()) << read.error;
    expectBlockValues(block, read.dive);
  }
}

TEST_F(DiveCsvReader, partial_file_of_a_long_profile_says_it_was_cut) {
  auto block = test::workedExampleBlock();
  // One more than the 512 rows a file can carry, the smallest size that counts as cut. The read
  // still succeeds; only profileCut() tells that a row is absent.
  putU16(block, kProfileSizeOffset, 513);
  const auto read = roundTrip(block);
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.dive.profile.size(), 512u);
  EXPECT_TRUE(read.dive.profileCut());
}

TEST_F(DiveCsvReader, invalid_date_placeholders_leave_the_times_open) {
  auto block = test::workedExampleBlock();
  // Month 13 makes the date unusable, and the exit time is lost along with the entry. The
  // comparison below shows that the other fields are unaffected.
  block[kMonthOffset] = 0x13;
  const auto read = roundTrip(block);
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_FALSE(read.dive.entry.has_value());
  EXPECT_FALSE(read.dive.exitTime.has_value());
  expectBlockValues(block, read.dive);

  // Only the exit fields invalid: the entry stays.
  block = test::workedExampleBlock();
  // Minute 60 spoils the exit time alone.
  block[kExitMinuteOffset] = 0x60;
  const auto exitOnly = roundTrip(block);
  ASSERT_TRUE(exitOnly.ok()) << exitOnly.error;
  EXPECT_TRUE(exitOnly.dive.entry.has_value());
  EXPECT_FALSE(exitOnly.dive.exitTime.has_value());

  // A missing block: zeros and placeholders.
  const auto path = dir_.file("nil_profile.csv");
  // Saving without a block still succeeds and writes a file the reader accepts.
  ASSERT_TRUE(DiveLogCsvSave(nullptr, path));
  const auto nil = ReadDiveCsvFile(path);
  ASSERT_TRUE(nil.ok()) << nil.error;
  EXPECT_FALSE(nil.dive.entry.has_value());
  EXPECT_TRUE(nil.dive.profile.empty());
}

TEST_F(DiveCsvReader, what_an_editor_adds_is_accepted) {
  std::string crlf;
  for (const char* p = test::kWorkedExampleCsv; *p; ++p) {
    // Puts a carriage return before each newline, turning the text into one with Windows line
    // ends.
    if (*p == '\n') crlf += '\r';
    crlf += *p;
  }
  // The first text starts with the UTF-8 byte order mark, the second has the CR LF ends. The last
  // row's depth is checked too, to show that the values survive and not just the row count.
  for (const std::string& text : {std::string("\xEF\xBB\xBF") + test::kWorkedExampleCsv, crlf}) {
    const auto read = ReadDiveCsvText(text);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.dive.profile.size(), 2u);
    EXPECT_EQ(read.dive.profile[1].depthCm, 150);
  }
}

// Swaps the first occurrence only, so from must be long enough to hit the intended line. If it is
// not found the test fails, because an unchanged good text would otherwise be tested as a bad one.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST_F(DiveCsvReader, bad_files_name_the_line_and_the_fault) {
  const std::string good = test::kWorkedExampleCsv;
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "line 1: the file ends here; expected \"date,\""},
      {good.substr(0, good.size() - 1), "line 23: the file ends inside this line (no line end)"},
      {good.substr(0, good.find("20,1.50")), "line 23: the file ends after 1 of 2 profile rows"},
      {good.substr(0, good.find("profile\n")), "line 20: the file ends here; expected \"profile\""},
      {replaced(good, "sampling,20", "samplin,20"), "line 4: expected \"sampling,\", found \"samplin,20\""},
      {replaced(good, "sampling,20", "sampling,"), "line 4: sampling: \"\" is not a number"},
      {replaced(good, "sampling,20", "sampling,2O"), "line 4: sampling: \"2O\" is not a number"},
      {replaced(good, "sampling,20", "sampling,256"), "line 4: sampling: \"256\" is out of range"},
      {replaced(good, "max depth,18.34", "max depth,18.345"),
       "line 13: max depth: \"18.345\" is not a number with at most 2 decimals"},
      {replaced(good, "max depth,18.34", "max depth,18."),
       "line 13: max depth: \"18.\" is not a number with at most 2 decimals"},
      {replaced(good, "max depth,18.34", "max depth,1.8.3"),
       "line 13: max depth: \"1.8.3\" is not a number with at most 2 decimals"},
      {replaced(good, "max depth,18.34", "max depth,.34"),
       "line 13: max depth: \".34\" is not a number with at most 2 decimals"},
      {replaced(good, "temperature,-2.0", "temperature,--2.0"),
       "line 15: temperature: \"--2.0\" is not a number with at most 1 decimals"},
      {replaced(good, "temperature,-2.0", "temperature,-"),
       "line 15: temperature: \"-\" is not a number with at most 1 decimals"},
      {replaced(good, "sampling,20", "sampling,20.0"), "line 4: sampling: \"20.0\" is not a number"},
      {replaced(good, "date,2023-05-15", "date,2023-02-30"), "line 1: date: \"2023-02-30\" is not a calendar date"},
      {replaced(good, "date,2023-05-15", "date,15.05.2023"), "line 1: date: \"15.05.2023\" is not a date yyyy-MM-dd"},
      {replaced(good, "exit time,06:15", "exit time,24:00"), "line 3: exit time: \"24:00\" is not a time of day"},
      {replaced(good, "warning,SLOW,", "warning,SLOW,FAST,"), "line 7: warning: unknown word \"FAST\""},
      {replaced(good, ",1013.76,hPa", ",1013.76,bar"),
       "line 10: pressure on entry: expected a number and \"hPa\", found \"1013.76,bar\""},
      {replaced(good, "15,16,\n", "15,\n"), "line 18: body nitrogen: expected 16 values, found 15"},
      {replaced(good, "\n\nprofile", "\nprofile"), "line 19: expected an empty line, found \"profile\""},
      {replaced(good, "20,1.50,-1.0,198,3,0,21,SLOW,DALM,", "20,1.50,-1.0"),
       "line 23: expected a profile row of 7 values, found \"20,1.50,-1.0\""},
      {replaced(good, "20,1.50,-1.0,198,3,0", "20,1.50,-1.0,198,16,0"), "line 23: n2: \"16\" is out of range"},
      {replaced(good, "20,1.50", "40,1.50"), "line 23: time 40 where the sampling of 20 s gives 20"},
      {replaced(good, "SLOW,DALM,", "SLOW,DECO_DEPTH,"), "line 23: warning: unknown word \"DECO_DEPTH\""},
      {good + "40,0.00,25.0,0,0,0,0,\n", "line 24: a row beyond the profile size of 2: \"40,0.00,25.0,0,0,0,0,\""},
      // Device or editor bytes in a message come out escaped and cut short.
      {replaced(good, "cns,3", "cns,\x1b[31m"), "line 6: cns: \"\\x1B[31m\" is not a number"},
      {replaced(good, "cns,3", "cns," + std::string(100, '9')),
       "line 6: cns: \"9999999999999999999999999999999999999999...\" is not a number"},
      {std::string(kDiveCsvMaxBytes + 1, 'x'), "the file is larger than 256 KB: not a dive CSV"},
      {std::string(100000, '\0'), "line 1: the file ends inside this line (no line end)"},
  };
  for (const auto& c : cases) {
    const auto read = ReadDiveCsvText(c.text);
    EXPECT_EQ(read.error, c.error);
    EXPECT_TRUE(read.dive.profile.empty());
  }
}

TEST_F(DiveCsvReader, file_errors_carry_the_os_reason) {
  EXPECT_EQ(ReadDiveCsvFile(dir_.file("missing.csv")).error, "cannot open: ENOENT (No such file or directory)");
  // A directory is refused with its own reason, not with an OS error name.
  EXPECT_EQ(ReadDiveCsvFile(dir_.path()).error, "cannot open: not a regular file (a directory)");
  // A huge file is not read whole.
  test::writeFile(dir_.file("big.csv"), std::string(10 * 1024 * 1024, 'g'));
  // The message is the same as for oversized text handed directly to the text reader.
  EXPECT_EQ(ReadDiveCsvFile(dir_.file("big.csv")).error, "the file is larger than 256 KB: not a dive CSV");
}

}  // namespace
}  // namespace bx
