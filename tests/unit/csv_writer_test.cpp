/*
 * Saves dive log blocks as CSV with DiveLogCsvSave, then checks the text, the file name, the
 * folder and the log. A typical test patches a few bytes of the worked example block by offset,
 * saves into its own temporary folder and reads the file back. A saved file starts with 21 fixed
 * lines, so the row of record i is lines()[21 + i]. A save that returns false must leave the
 * folder as it was, while a profile longer than the block still returns true with the rows that
 * fit.
 */
#include "logbook/csv_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "logbook/dive_log_text.h"
#include "platform/atomic_file.h"
#include "platform/log.h"
#include "support/test_env.h"
#include "support/worked_example.h"

namespace bx {
namespace {

namespace fs = std::filesystem;

// Low byte first, the order in which the block's 16-bit fields are read: 505 = 0x01F9 is stored as
// F9 01. The value must lie in 0..65535, since higher bits are dropped.
void putU16(DiveLogBlock& block, int offset, int value) {
  block[offset] = static_cast<uint8_t>(value & 0xFF);
  block[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// The documented example dive and its file come from support/worked_example.
DiveLogBlock exampleBlock() { return test::workedExampleBlock(); }

// The last of the 21 fixed lines; profile rows follow it directly.
const char* const kHeadingLine = "time,depth,temperature,gas pressure,n2,o2,o2per,warning\n";

class CsvWriter : public ::testing::Test {
 protected:
  // The byte limit lives outside the fixture, and TearDown runs even after a failed ASSERT.
  // Without this reset a limit set by one test would fail the saves of the next.
  void TearDown() override { testing_hooks::failWritesAfterBytes(-1); }

  // The name is built from date, entry time and dive minutes, so patching one of those changes the
  // path; patching other bytes does not.
  std::string pathFor(const DiveLogBlock& block) const { return dir_.file(DiveLogCsvFileName(block)); }

  // Directory iteration has no defined order, hence the sort before comparing.
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // getline adds no empty element after a final line end, so the size equals the number of lines.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  test::TempDir dir_;
  test::LogCapture log_;
};

TEST_F(CsvWriter, worked_example_is_written_byte_for_byte) {
  const auto block = exampleBlock();
  EXPECT_EQ(DiveLogRowText(block), "2023/05/15 05:30 45min");
  EXPECT_EQ(DiveLogBaseName(block), "2023-05-15_05-30_45");
  ASSERT_EQ(DiveLogCsvFileName(block), test::kWorkedExampleFileName);

  ASSERT_TRUE(DiveLogCsvSave(&block, pathFor(block)));
  EXPECT_EQ(test::readFile(pathFor(block)), test::kWorkedExampleCsv);
  EXPECT_EQ(folderEntries(), std::vector<std::string>{test::kWorkedExampleFileName});
  EXPECT_TRUE(log_.lines().empty());
}

// One bit can have a different word in each byte: bit 5 is MAX_DEPTH in the header's warning line
// but DALM in a row. Words come in ascending bit order, each with a comma: 0xA4 has bits 2, 5 and
// 7 set and gives DEPTH,DALM,OUT,.
TEST_F(CsvWriter, flag_tokens_follow_their_own_bit_tables) {
  const struct {
    int warning, information, record;
    const char *warningLine, *informationLine, *rowEnd;
  } cases[] = {
      {0, 0, 0, "warning,", "infomation,", ",21,"},
      // Bit 6 is never reported; the information byte also ignores bits 0, 1 and 7.
      {0x40, 0xC3, 0x40, "warning,", "infomation,", ",21,"},
      {0xFF, 0xFF, 0xFF, "warning,SLOW,DECO,DECO_DEPTH,PO2,O2,MAX_DEPTH,OUT_OF_RANGE,",
       "infomation,SENSOR_ERROR,BATTERY_LOW,TEMPERATURE_ERROR,DEVICE_ERROR,", ",21,SLOW,DECO,DEPTH,PO2,O2,DALM,OUT,"},
      {0x84, 0x30, 0xA4, "warning,DECO_DEPTH,OUT_OF_RANGE,", "infomation,TEMPERATURE_ERROR,DEVICE_ERROR,",
       ",21,DEPTH,DALM,OUT,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warningLine);
    auto block = exampleBlock();
    block[kWarningOffset] = static_cast<uint8_t>(c.warning);
    block[kInformationOffset] = static_cast<uint8_t>(c.information);
    // A single record keeps the file at 22 lines; byte 7 of that record holds its flags.
    putU16(block, kProfileSizeOffset, 1);
    block[7] = static_cast<uint8_t>(c.record);
    ASSERT_TRUE(DiveLogCsvSave(&block, pathFor(block)));
    const auto text = lines(test::readFile(pathFor(block)));
    ASSERT_EQ(text.size(), 22u);
    EXPECT_EQ(text[6], c.warningLine);
    EXPECT_EQ(text[7], c.informationLine);
    EXPECT_EQ(text[21], std::string("0,0.00,25.3,200,2,1") + c.rowEnd);
  }
}

TEST_F(CsvWriter, profile_size_zero_ends_with_the_heading_line) {
  auto block = exampleBlock();
  putU16(block, kProfileSizeOffset, 0);
  ASSERT_TRUE(DiveLogCsvSave(&block, pathFor(block)));
  const auto text = test::readFile(pathFor(block));
  // Guards the unsigned subtraction below, which would wrap round for a shorter text.
  ASSERT_GE(text.size(), std::string(kHeadingLine).size());
  EXPECT_EQ(text.substr(text.size() - std::string(kHeadingLine).size()), kHeadingLine);
  EXPECT_NE(text.find("profile size,0\n"), std::string::npos);
}

// Records take 8 bytes, so 504 of them fill bytes 0..4031 and the next one reads header fields.
// Its depth 82.40 is 0x2030: minute 0x30, hour 0x20. With day 0x14 the block holds 20:30 on the
// 14th, where the file name shows 05:30 on the 15th, nine hours later.
TEST_F(CsvWriter, records_beyond_the_profile_area_come_from_the_header) {
  auto block = exampleBlock();
  putU16(block, kProfileSizeOffset, 505);
  ASSERT_TRUE(DiveLogCsvSave(&block, pathFor(block)));
  const auto text = lines(test::readFile(pathFor(block)));
  ASSERT_EQ(text.size(), 21u + 505u);
  // Record 504 is bytes 4032..4039: entry minute/hour, exit minute/hour, day,
  // month, year, sampling (20 = 0x14, flag bits 2 and 4).
  EXPECT_EQ(text.back(), "10080,82.40,846.9,20,0,5,35,DEPTH,O2,");
  EXPECT_TRUE(log_.lines().empty());
}

// 512 records of 8 bytes end exactly at byte 4096. Reading the next one fails and is logged, yet
// the save succeeds and keeps the complete rows; the last has time 511 * 20 = 10220.
TEST_F(CsvWriter, profile_past_the_block_stops_after_record_511) {
  auto block = exampleBlock();
  putU16(block, kProfileSizeOffset, 513);
  block[4095] = 0x80;  // last byte of record 511: its flags
  ASSERT_TRUE(DiveLogCsvSave(&block, pathFor(block)));
  const auto content = test::readFile(pathFor(block));
  const auto text = lines(content);
  ASSERT_EQ(text.size(), 21u + 512u);
  EXPECT_EQ(text.back(), "10220,0.00,0.0,0,0,0,0,OUT,");
  EXPECT_EQ(content.back(), '\n');
  EXPECT_TRUE(log_.containsPrefix("exception:")) << testing::PrintToString(log_.lines());
}

TEST_F(CsvWriter, same_dive_twice_leaves_one_file_with_the_later_content) {
  auto block = exampleBlock();
  ASSERT_TRUE(DiveLogCsvSave(&block, pathFor(block)));
  // Not part of the file name, so the second save hits the same path and must replace the file.
  block[kCnsOffset] = 9;
  ASSERT_TRUE(DiveLogCsvSave(&block, pathFor(block)));
  EXPECT_EQ(folderEntries(), std::vector<std::string>{DiveLogCsvFileName(block)});
  EXPECT_NE(test::readFile(pathFor(block)).find("\ncns,9\n"), std::string::npos);
}

TEST_F(CsvWriter, full_disk_returns_false_and_keeps_the_earlier_file) {
  const auto block = exampleBlock();
  const auto path = pathFor(block);
  test::writeFile(path, "earlier download\n");
  testing_hooks::failWritesAfterBytes(100);
  EXPECT_FALSE(DiveLogCsvSave(&block, path));
  EXPECT_EQ(test::readFile(path), "earlier download\n");
  EXPECT_EQ(folderEntries(), std::vector<std::string>{DiveLogCsvFileName(block)});  // no temporary left
  EXPECT_TRUE(log_.containsPrefix("exception:")) << testing::PrintToString(log_.lines());

  // The limit is still set. With no earlier file to keep, a failed save must leave nothing at all.
  fs::remove(path);
  EXPECT_FALSE(DiveLogCsvSave(&block, path));
  EXPECT_TRUE(folderEntries().empty());
}

TEST_F(CsvWriter, unwritable_requests_log_and_write_nothing) {
  const auto block = exampleBlock();
  EXPECT_FALSE(DiveLogCsvSave(&block, ""));
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"DiveLogCsvSave:filename is nil!."});

  log_.clear();
  const auto missing = dir_.file("no-such-folder/x_profile.csv");
  EXPECT_FALSE(DiveLogCsvSave(&block, missing));
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"DiveLogCsvSave Filename=" + missing + " filehandle is nil."});

  log_.clear();
  // Unlike a long profile, unreadable header fields make the whole save fail.
  const DiveLogBlock cut(4000, 0);  // header fields lie outside
  EXPECT_FALSE(DiveLogCsvSave(&cut, dir_.file("cut.csv")));
  EXPECT_TRUE(log_.containsPrefix("exception:"));
  EXPECT_TRUE(folderEntries().empty());
}

TEST_F(CsvWriter, invalid_date_fields_show_placeholders_safe_in_a_file_name) {
  auto block = exampleBlock();
  // Month 13 in BCD. It spoils the exit time as well, but not the dive minutes, which stay 45.
  block[kMonthOffset] = 0x13;
  EXPECT_EQ(DiveLogRowText(block), "xxxx/xx/xx xx:xx 45min");
  ASSERT_EQ(DiveLogCsvFileName(block), "xxxx-xx-xx_xx-xx_45_profile.csv");
  ASSERT_TRUE(DiveLogCsvSave(&block, pathFor(block)));
  const auto text = lines(test::readFile(pathFor(block)));
  EXPECT_EQ(text[0], "date,xxxx-xx-xx");
  EXPECT_EQ(text[1], "entry time,xx:xx");
  EXPECT_EQ(text[2], "exit time,xx:xx");
  EXPECT_EQ(text[3], "sampling,20");
}

// A null block is not an error: month and day 0 give the placeholders, and profile size 0 gives no
// rows.
TEST_F(CsvWriter, missing_block_reads_as_zeros) {
  const auto path = dir_.file("nil_profile.csv");
  ASSERT_TRUE(DiveLogCsvSave(nullptr, path));
  const auto text = lines(test::readFile(path));
  ASSERT_EQ(text.size(), 21u);
  EXPECT_EQ(text[0], "date,xxxx-xx-xx");
  EXPECT_EQ(text[9], "pressure on entry,0.00,hPa");
  EXPECT_TRUE(log_.containsPrefix("NSData2ToInt:start=4072 data is nil!"));
}

}  // namespace
}  // namespace bx
