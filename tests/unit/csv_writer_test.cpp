#include "divelog/csv_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "divelog/dive_log_text.h"
#include "platform/atomic_file.h"
#include "platform/log.h"

namespace bx {
namespace {

namespace fs = std::filesystem;

void putU16(DiveLogBlock& block, int offset, int value) {
  block[offset] = static_cast<uint8_t>(value & 0xFF);
  block[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void putRecord(DiveLogBlock& block, int index, int depth, int temperature, int gas, int levels, int o2per,
               int flags) {
  const int at = index * kDiveLogRecordSize;
  putU16(block, at, depth);
  putU16(block, at + 2, temperature);
  block[at + 4] = static_cast<uint8_t>(gas);
  block[at + 5] = static_cast<uint8_t>(levels);
  block[at + 6] = static_cast<uint8_t>(o2per);
  block[at + 7] = static_cast<uint8_t>(flags);
}

// The dive of the documented example, built from its field values.
DiveLogBlock exampleBlock() {
  DiveLogBlock b(kDiveLogBlockSize, 0);
  b[kYearOffset] = 0x23;
  b[kMonthOffset] = 0x05;
  b[kDayOffset] = 0x14;
  b[kEntryHourOffset] = 0x20;
  b[kEntryMinuteOffset] = 0x30;
  b[kExitHourOffset] = 0x21;
  b[kExitMinuteOffset] = 0x15;
  b[kSamplingOffset] = 20;
  b[kDayCountOffset] = 1;
  b[kCnsOffset] = 3;
  b[kWarningOffset] = 0x05;
  b[kInformationOffset] = 0x08;
  b[kSafeFactorOffset] = 2;
  b[kPressureOnEntryOffset] = 198;
  b[kO2PerOffset] = 21;
  for (int i = 0; i < kBodyNitrogenCount; ++i) b[kBodyNitrogenOffset + i] = static_cast<uint8_t>(i + 1);
  putU16(b, kDiveTimeOffset, 45);
  putU16(b, kMaxDepthOffset, 1834);
  putU16(b, kAveDepthOffset, 1021);
  putU16(b, kTemperatureOffset, 0xFFEC);
  putU16(b, kProfileSizeOffset, 2);
  putU16(b, kOtuOffset, 5);
  putRecord(b, 0, 0, 253, 200, 0x21, 21, 0);
  putRecord(b, 1, 150, 0xFFF6, 198, 0x30, 21, 0x21);
  return b;
}

const char* const kExampleCsv =
    "date,2023-05-15\n"
    "entry time,05:30\n"
    "exit time,06:15\n"
    "sampling,20\n"
    "day_count,1\n"
    "cns,3\n"
    "warning,SLOW,DECO_DEPTH,\n"
    "infomation,BATTERY_LOW,\n"
    "safe facter,2\n"
    "pressure on entry,1013.76,hPa\n"
    "o2_per,21\n"
    "dive time,45\n"
    "max depth,18.34\n"
    "ave depth,10.21\n"
    "temperature,-2.0\n"
    "profile size,2\n"
    "otu,5\n"
    "body nitrogen,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,\n"
    "\n"
    "profile\n"
    "time,depth,temperature,gas pressure,n2,o2,o2per,warning\n"
    "0,0.00,25.3,200,2,1,21,\n"
    "20,1.50,-1.0,198,3,0,21,SLOW,DALM,\n";

const char* const kHeadingLine = "time,depth,temperature,gas pressure,n2,o2,o2per,warning\n";

class CsvWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "bx-csv-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    setLogCapture([this](const std::string& line) { logLines_.push_back(line); });
  }
  void TearDown() override {
    setLogCapture(nullptr);
    testing_hooks::failWritesAfterBytes(-1);
    fs::remove_all(dir_);
  }

  std::string pathFor(const DiveLogBlock& block) const { return (dir_ / DiveLogCsvFileName(block)).string(); }

  static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  bool logged(const std::string& prefix) const {
    return std::any_of(logLines_.begin(), logLines_.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  }

  fs::path dir_;
  std::vector<std::string> logLines_;
};

TEST_F(CsvWriter, worked_example_is_written_byte_for_byte) {
  const auto block = exampleBlock();
  EXPECT_EQ(DiveLogRowText(block), "2023/05/15 05:30 45min");
  EXPECT_EQ(DiveLogBaseName(block), "2023-05-15_05-30_45");
  ASSERT_EQ(DiveLogCsvFileName(block), "2023-05-15_05-30_45_profile.csv");

  ASSERT_TRUE(DiveLogCsvSave(&block, pathFor(block)));
  EXPECT_EQ(readFile(pathFor(block)), kExampleCsv);
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"2023-05-15_05-30_45_profile.csv"});
  EXPECT_TRUE(logLines_.empty());
}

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
    putU16(block, kProfileSizeOffset, 1);
    block[7] = static_cast<uint8_t>(c.record);
    ASSERT_TRUE(DiveLogCsvSave(&block, pathFor(block)));
    const auto text = lines(readFile(pathFor(block)));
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
  const auto text = readFile(pathFor(block));
  ASSERT_GE(text.size(), std::string(kHeadingLine).size());
  EXPECT_EQ(text.substr(text.size() - std::string(kHeadingLine).size()), kHeadingLine);
  EXPECT_NE(text.find("profile size,0\n"), std::string::npos);
}

TEST_F(CsvWriter, records_beyond_the_profile_area_come_from_the_header) {
  auto block = exampleBlock();
  putU16(block, kProfileSizeOffset, 505);
  ASSERT_TRUE(DiveLogCsvSave(&block, pathFor(block)));
  const auto text = lines(readFile(pathFor(block)));
  ASSERT_EQ(text.size(), 21u + 505u);
  // Record 504 is bytes 4032..4039: entry minute/hour, exit minute/hour, day,
  // month, year, sampling (20 = 0x14, flag bits 2 and 4).
  EXPECT_EQ(text.back(), "10080,82.40,846.9,20,0,5,35,DEPTH,O2,");
  EXPECT_TRUE(logLines_.empty());
}

TEST_F(CsvWriter, profile_past_the_block_stops_after_record_511) {
  auto block = exampleBlock();
  putU16(block, kProfileSizeOffset, 513);
  block[4095] = 0x80;  // last byte of record 511: its flags
  ASSERT_TRUE(DiveLogCsvSave(&block, pathFor(block)));
  const auto content = readFile(pathFor(block));
  const auto text = lines(content);
  ASSERT_EQ(text.size(), 21u + 512u);
  EXPECT_EQ(text.back(), "10220,0.00,0.0,0,0,0,0,OUT,");
  EXPECT_EQ(content.back(), '\n');
  EXPECT_TRUE(logged("exception:")) << testing::PrintToString(logLines_);
}

TEST_F(CsvWriter, same_dive_twice_leaves_one_file_with_the_later_content) {
  auto block = exampleBlock();
  ASSERT_TRUE(DiveLogCsvSave(&block, pathFor(block)));
  block[kCnsOffset] = 9;
  ASSERT_TRUE(DiveLogCsvSave(&block, pathFor(block)));
  EXPECT_EQ(folderEntries(), std::vector<std::string>{DiveLogCsvFileName(block)});
  EXPECT_NE(readFile(pathFor(block)).find("\ncns,9\n"), std::string::npos);
}

TEST_F(CsvWriter, full_disk_returns_false_and_keeps_the_earlier_file) {
  const auto block = exampleBlock();
  const auto path = pathFor(block);
  { std::ofstream(path) << "earlier download\n"; }
  testing_hooks::failWritesAfterBytes(100);
  EXPECT_FALSE(DiveLogCsvSave(&block, path));
  EXPECT_EQ(readFile(path), "earlier download\n");
  EXPECT_EQ(folderEntries(), std::vector<std::string>{DiveLogCsvFileName(block)});  // no temporary left
  EXPECT_TRUE(logged("exception:")) << testing::PrintToString(logLines_);

  fs::remove(path);
  EXPECT_FALSE(DiveLogCsvSave(&block, path));
  EXPECT_TRUE(folderEntries().empty());
}

TEST_F(CsvWriter, unwritable_requests_log_and_write_nothing) {
  const auto block = exampleBlock();
  EXPECT_FALSE(DiveLogCsvSave(&block, ""));
  EXPECT_EQ(logLines_, std::vector<std::string>{"DiveLogCsvSave:filename is nil!."});

  logLines_.clear();
  const auto missing = (dir_ / "no-such-folder" / "x_profile.csv").string();
  EXPECT_FALSE(DiveLogCsvSave(&block, missing));
  EXPECT_EQ(logLines_, std::vector<std::string>{"DiveLogCsvSave Filename=" + missing + " filehandle is nil."});

  logLines_.clear();
  const DiveLogBlock cut(4000, 0);  // header fields lie outside
  EXPECT_FALSE(DiveLogCsvSave(&cut, (dir_ / "cut.csv").string()));
  EXPECT_TRUE(logged("exception:"));
  EXPECT_TRUE(folderEntries().empty());
}

TEST_F(CsvWriter, invalid_date_fields_show_placeholders_safe_in_a_file_name) {
  auto block = exampleBlock();
  block[kMonthOffset] = 0x13;
  EXPECT_EQ(DiveLogRowText(block), "xxxx/xx/xx xx:xx 45min");
  ASSERT_EQ(DiveLogCsvFileName(block), "xxxx-xx-xx_xx-xx_45_profile.csv");
  ASSERT_TRUE(DiveLogCsvSave(&block, pathFor(block)));
  const auto text = lines(readFile(pathFor(block)));
  EXPECT_EQ(text[0], "date,xxxx-xx-xx");
  EXPECT_EQ(text[1], "entry time,xx:xx");
  EXPECT_EQ(text[2], "exit time,xx:xx");
  EXPECT_EQ(text[3], "sampling,20");
}

TEST_F(CsvWriter, missing_block_reads_as_zeros) {
  const auto path = (dir_ / "nil_profile.csv").string();
  ASSERT_TRUE(DiveLogCsvSave(nullptr, path));
  const auto text = lines(readFile(path));
  ASSERT_EQ(text.size(), 21u);
  EXPECT_EQ(text[0], "date,xxxx-xx-xx");
  EXPECT_EQ(text[9], "pressure on entry,0.00,hPa");
  EXPECT_TRUE(logged("NSData2ToInt:start=4072 data is nil!"));
}

}  // namespace
}  // namespace bx
