#include "voice/wav_writer.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "support/test_env.h"

namespace bx {
namespace {

namespace fs = std::filesystem;

std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

std::string le32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// Every entry of the directory, so that a leftover temporary file shows.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Bin2wav8kTest : public ::testing::Test {
 protected:
  void TearDown() override { testing_hooks::failWritesAfterBytes(-1); }
  test::TempDir dir;
  std::string raw = dir.file("tempVoiceData.bin");
  std::string wav = dir.file("2023-05-01_10-15_2_voice.wav");
};

// Sizes around the copy buffer, so that chunking faults show.
class Bin2wav8kSizes : public Bin2wav8kTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(Bin2wav8kSizes, header_then_the_raw_bytes_unchanged) {
  const size_t n = GetParam();
  const std::string data = pattern(n);
  test::writeFile(raw, data);
  test::LogCapture capture;
  ASSERT_TRUE(Bin2wav8k(raw, wav));

  const std::string out = test::readFile(wav);
  ASSERT_EQ(out.size(), n + 44);
  const std::string header = "RIFF" + le32(static_cast<uint32_t>(n + 36)) + "WAVE" + "fmt " + le32(16) +
                             std::string("\x01\x00\x01\x00", 4) + le32(8000) + le32(16000) +
                             std::string("\x02\x00\x10\x00", 4) + "data" + le32(static_cast<uint32_t>(n));
  EXPECT_EQ(out.substr(0, 44), header);
  EXPECT_TRUE(out.compare(44, std::string::npos, data) == 0);
  EXPECT_FALSE(test::fileExists(raw));
  EXPECT_TRUE(capture.contains("Bin2wav8k read_data read OK.size=" + std::to_string(n) + "."));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"2023-05-01_10-15_2_voice.wav"});
}

INSTANTIATE_TEST_SUITE_P(Sizes, Bin2wav8kSizes, ::testing::Values(1, 1001, 1024 * 1024, 3 * 1024 * 1024 + 7));

TEST_F(Bin2wav8kTest, replaces_an_earlier_wav_of_the_same_name) {
  test::writeFile(wav, pattern(5000));
  test::writeFile(raw, "abcd");
  ASSERT_TRUE(Bin2wav8k(raw, wav));
  EXPECT_EQ(test::readFile(wav).size(), 48u);
  EXPECT_EQ(test::readFile(wav).substr(44), "abcd");
}

TEST_F(Bin2wav8kTest, a_failed_write_keeps_the_earlier_wav_and_the_raw_file) {
  const std::string earlier = "an earlier recording";
  test::writeFile(wav, earlier);
  test::writeFile(raw, pattern(2 * 1024 * 1024));
  testing_hooks::failWritesAfterBytes(1024 * 1024 + 100);
  test::LogCapture capture;
  EXPECT_FALSE(Bin2wav8k(raw, wav));
  EXPECT_EQ(test::readFile(wav), earlier);
  EXPECT_EQ(test::readFile(raw).size(), 2u * 1024 * 1024);
  EXPECT_TRUE(capture.containsPrefix("Bin2wav8k Filename=" + wav + " write error: "));
  EXPECT_EQ(entries(dir.path()).size(), 2u);  // no temporary file left behind
}

TEST_F(Bin2wav8kTest, unwritable_folder_makes_no_wav_and_keeps_the_raw_file) {
  test::writeFile(raw, pattern(100));
  // A plain file where the folder should be: no file can be created below it,
  // not even by root.
  test::writeFile(dir.file("voice"), "");
  const std::string target = dir.file("voice/x_voice.wav");
  test::LogCapture capture;
  EXPECT_FALSE(Bin2wav8k(raw, target));
  EXPECT_TRUE(capture.contains("Bin2wav8k Filename=" + target + " filehandle is nil."));
  EXPECT_EQ(test::readFile(raw), pattern(100));
}

TEST_F(Bin2wav8kTest, missing_empty_or_unnamed_input_is_refused_with_its_log_line) {
  struct Case {
    std::string rawPath, wavPath, line;
  };
  test::writeFile(dir.file("empty.bin"), "");
  const Case cases[] = {
      {"", wav, "Bin2wav8k:binaryFilename is nil."},
      {raw, "", "Bin2wav8k:g_saveWaveFilename is nil."},
      {dir.file("missing.bin"), wav, "Bin2wav8k binaryFilename filehandle is nil."},
      {dir.file("empty.bin"), wav, "Bin2wav8k read_data is nil."},
  };
  for (const auto& c : cases) {
    test::LogCapture capture;
    EXPECT_FALSE(Bin2wav8k(c.rawPath, c.wavPath)) << c.line;
    EXPECT_TRUE(capture.contains(c.line)) << c.line;
    EXPECT_FALSE(test::fileExists(wav)) << c.line;
  }
  EXPECT_TRUE(test::fileExists(dir.file("empty.bin")));
}

TEST_F(Bin2wav8kTest, raw_file_that_cannot_be_removed_still_counts_as_success) {
  // An immutable folder refuses the unlink even to root.
  const std::string locked = dir.file("locked");
  fs::create_directory(locked);
  const std::string lockedRaw = locked + "/tempVoiceData.bin";
  test::writeFile(lockedRaw, "abcd");
  const int fd = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    ::close(fd);
    GTEST_SKIP() << "no inode flags on this file system";
  }
  const int original = flags;
  flags |= FS_IMMUTABLE_FL;
  if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
    ::close(fd);
    GTEST_SKIP() << "cannot make a folder immutable here";
  }
  test::LogCapture capture;
  const bool saved = Bin2wav8k(lockedRaw, wav);
  ::ioctl(fd, FS_IOC_SETFLAGS, &original);
  ::close(fd);
  EXPECT_TRUE(saved);
  EXPECT_EQ(test::readFile(wav).substr(44), "abcd");
  EXPECT_TRUE(test::fileExists(lockedRaw));
  EXPECT_TRUE(capture.containsPrefix("Bin2wav8k file(" + lockedRaw + ") delete error: "));
}

}  // namespace
}  // namespace bx
