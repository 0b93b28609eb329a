/*
 * Checks on real files how Bin2wav8k turns a staging file, header room plus clip, into a finished
 * WAV, and how WavFinisher does the same on the disk thread. A test writes the staging file, runs
 * the conversion and compares the result byte for byte with a WAV built here, independently of the
 * code under test. The failure cases also look at what remains of the staging file and of an
 * earlier WAV, since a retry depends on the first. The finisher tests call WaitForDiskJobs before
 * they look at anything, because the work ends on another thread.
 */
#include "voice/wav_writer.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os_error.h"
#include "support/test_env.h"

namespace bx {
namespace {

namespace fs = std::filesystem;

// The i / 251 term keeps the bytes from repeating every 256, so a block that is lost, doubled or
// moved shows in a comparison. Byte 0 is 0, byte 256 is 1 and byte 1048576 is 81 (4177 & 0xFF);
// with i * 131 alone all three would be 0.
std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

// Lowest byte first: 8000 is 0x1F40 and gives 40 1F 00 00. The braces build the string from four
// chars, so zero bytes stay in it.
std::string le32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// The staging file as the receive path leaves it: header room, then the clip.
std::string staged(const std::string& clip) { return std::string(kWaveHeaderSize, '\0') + clip; }

// Every entry of the directory, so that a leftover temporary file shows.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // A directory iterator promises no order; sorted names can be compared with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string wavOf(const std::string& clip) {
  const auto n = static_cast<uint32_t>(clip.size());
  // The RIFF size leaves out its own 8 bytes, hence 44 - 8 = 36 more than the clip: "abcd" gives
  // 40 and 4 in a file of 48 bytes. The length 4 after each escaped literal is needed, as the
  // string would otherwise end at the first zero byte.
  return "RIFF" + le32(n + 36) + "WAVE" + "fmt " + le32(16) + std::string("\x01\x00\x01\x00", 4) + le32(8000) +
         le32(16000) + std::string("\x02\x00\x10\x00", 4) + "data" + le32(n) + clip;
}

class Bin2wav8kTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  // Built from dir, which must therefore stay declared above both paths. Neither file exists until
  // a test creates it.
  std::string raw = dir.file("tempVoiceData.bin");
  std::string wav = dir.file("2023-05-01_10-15_2_voice.wav");
};

class Bin2wav8kSizes : public Bin2wav8kTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(Bin2wav8kSizes, header_then_the_clip_unchanged_and_nothing_else_left) {
  const size_t n = GetParam();
  const std::string clip = pattern(n);
  test::writeFile(raw, staged(clip));
  test::LogCapture capture;
  // Starts non-empty so that the check below proves a success clears the reason.
  std::string reason = "stale";
  ASSERT_TRUE(Bin2wav8k(raw, wav, &reason));
  EXPECT_EQ(reason, "");
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of clip.
  EXPECT_TRUE(test::readFile(wav) == wavOf(clip));
  EXPECT_TRUE(capture.contains("Bin2wav8k read_data read OK.size=" + std::to_string(n) + "."));
  // One name left means the staging file is gone too, not only any temporary file.
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"2023-05-01_10-15_2_voice.wav"});
  struct stat st {};
  ASSERT_EQ(::stat(wav.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// All three sizes are odd, so the clip ends in half a 16-bit sample; it is still stored as it
// came, with no padding byte.
INSTANTIATE_TEST_SUITE_P(Sizes, Bin2wav8kSizes, ::testing::Values(1, 1001, 3 * 1024 * 1024 + 7));

TEST_F(Bin2wav8kTest, replaces_an_earlier_wav_of_the_same_name) {
  // Longer than the 48 bytes of the new WAV, so an overwrite in place without truncation would
  // leave a visible tail.
  test::writeFile(wav, pattern(5000));
  test::writeFile(raw, staged("abcd"));
  ASSERT_TRUE(Bin2wav8k(raw, wav));
  EXPECT_EQ(test::readFile(wav), wavOf("abcd"));
}

// Something in the way of the WAV: nothing changes, the staging file keeps
// the whole clip for another try, and the reason says what was in the way.
TEST_F(Bin2wav8kTest, a_wav_that_cannot_take_its_place_keeps_the_clip_and_the_earlier_file) {
  struct Case {
    const char* name;
    std::function<std::string()> arrange;  // returns the WAV path
    std::string reasonPrefix;
  };
  const Case cases[] = {
      {"voice folder is a file",
       [&] {
         test::writeFile(dir.file("voice"), "");
         return dir.file("voice/x_voice.wav");
       },
       "ENOTDIR"},
      {"a folder under the WAV's name",
       [&] {
         fs::create_directories(dir.file("taken.wav/inside"));
         return dir.file("taken.wav");
       },
       "EISDIR"},
      {"voice folder missing", [&] { return dir.file("gone/x_voice.wav"); }, "ENOENT"},
  };
  const std::string clip = pattern(70000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Staged afresh for each case, because the failed attempt before it has already filled in the
    // header.
    test::writeFile(raw, staged(clip));
    const std::string target = c.arrange();
    test::LogCapture capture;
    std::string reason;
    EXPECT_FALSE(Bin2wav8k(raw, target, &reason));
    // rfind from position 0 is a prefix test: the errno name must match, while the system's text
    // in the brackets is left open.
    EXPECT_EQ(reason.rfind(c.reasonPrefix + " (", 0), 0u) << reason;
    EXPECT_TRUE(capture.contains("Bin2wav8k Filename=" + target + " filehandle is nil."));
    EXPECT_TRUE(capture.contains("Bin2wav8k Filename=" + target + " rename error: " + reason));
    // The header is in its room already: another try finds the same clip.
    EXPECT_TRUE(test::readFile(raw) == wavOf(clip));
  }
  // The folder in the way must survive with its contents, not be cleared to make room.
  EXPECT_TRUE(fs::is_directory(dir.file("taken.wav/inside")));
}

TEST_F(Bin2wav8kTest, missing_empty_or_unnamed_input_is_refused_with_its_log_line) {
  struct Case {
    std::string rawPath, wavPath, line;
  };
  test::writeFile(dir.file("empty.bin"), "");
  // Exactly the header room and no clip byte: it must be refused just like the file of 0 bytes.
  test::writeFile(dir.file("room_only.bin"), staged(""));
  const Case cases[] = {
      {"", wav, "Bin2wav8k:binaryFilename is nil."},
      {raw, "", "Bin2wav8k:g_saveWaveFilename is nil."},
      {dir.file("missing.bin"), wav, "Bin2wav8k binaryFilename filehandle is nil."},
      {dir.file("empty.bin"), wav, "Bin2wav8k read_data is nil."},
      {dir.file("room_only.bin"), wav, "Bin2wav8k read_data is nil."},
  };
  for (const auto& c : cases) {
    test::LogCapture capture;
    EXPECT_FALSE(Bin2wav8k(c.rawPath, c.wavPath)) << c.line;
    EXPECT_TRUE(capture.contains(c.line)) << c.line;
    EXPECT_FALSE(test::fileExists(wav)) << c.line;
  }
  // The room is still all zeros, so no header was written for a clip of no bytes.
  EXPECT_EQ(test::readFile(dir.file("room_only.bin")), staged(""));
}

TEST_F(Bin2wav8kTest, a_staging_file_that_cannot_leave_its_folder_is_kept) {
  // An immutable folder refuses the rename even to root.
  const std::string locked = dir.file("locked");
  fs::create_directory(locked);
  const std::string lockedRaw = locked + "/tempVoiceData.bin";
  test::writeFile(lockedRaw, staged("abcd"));
  test::writeFile(wav, "an earlier recording");
  // Opened before the folder is locked; the same descriptor later puts the old flags back.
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
  std::string reason;
  // Only stored here. The flags are restored before any check, since an immutable folder could not
  // be removed with the temporary directory.
  const bool saved = Bin2wav8k(lockedRaw, wav, &reason);
  ::ioctl(fd, FS_IOC_SETFLAGS, &original);
  ::close(fd);
  EXPECT_FALSE(saved);
  EXPECT_EQ(reason.rfind("EPERM (", 0), 0u) << reason;
  EXPECT_EQ(test::readFile(wav), "an earlier recording");
  // The flag is on the folder, not on the file in it: the header could still be written, and only
  // the rename was refused.
  EXPECT_EQ(test::readFile(lockedRaw), wavOf("abcd"));
}

TEST_F(Bin2wav8kTest, a_voice_folder_on_another_file_system_gets_a_copy) {
  struct stat here {}, there {};
  // A rename cannot cross file systems, so different device numbers are what forces the copy.
  if (::stat(dir.path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev) {
    GTEST_SKIP() << "no second file system to copy to";
  }
  // This folder lies outside the temporary directory, so the test removes it itself, after
  // collecting the results and before checking them. The process id keeps parallel runs apart.
  const std::string other = "/dev/shm/bx-wav-test-" + std::to_string(::getpid());
  fs::create_directory(other);
  const std::string target = other + "/x_voice.wav";
  test::writeFile(target, "an earlier recording");
  const std::string clip = pattern(3 * 1024 * 1024 + 5);
  test::writeFile(raw, staged(clip));
  const bool saved = Bin2wav8k(raw, target);
  const std::string out = test::readFile(target);
  const auto left = entries(other);
  fs::remove_all(other);
  EXPECT_TRUE(saved);
  EXPECT_TRUE(out == wavOf(clip));
  EXPECT_FALSE(test::fileExists(raw));
  EXPECT_EQ(left, std::vector<std::string>{"x_voice.wav"});
}

// The finish handed to the disk thread: each result comes back
// through the owner's post, in the order asked, the failure with its
// reason; the caller's thread never runs the finish itself.
TEST_F(Bin2wav8kTest, a_finisher_posts_each_result_in_order_through_its_owner) {
  // Guards posted and finishedElsewhere, which the disk thread writes. results needs no lock: it
  // changes only when this thread runs the tasks.
  std::mutex mu;
  std::vector<std::function<void()>> posted;
  std::vector<std::string> results;
  const auto caller = std::this_thread::get_id();
  // Stays true if nothing is ever posted; the comparison of results below covers that case.
  bool finishedElsewhere = true;
  {
    WavFinisher finisher([&](std::function<void()> task) {
      std::lock_guard lock(mu);
      finishedElsewhere = finishedElsewhere && std::this_thread::get_id() != caller;
      posted.push_back(std::move(task));
    });
    test::writeFile(raw, staged("abcd"));
    finisher.finish(raw, wav, [&](bool saved, const std::string& reason) {
      results.push_back(std::string(saved ? "saved" : "failed") + "/" + reason);
    });
    finisher.finish(dir.file("missing.bin"), dir.file("other.wav"), [&](bool saved, const std::string& reason) {
      results.push_back(std::string(saved ? "saved" : "failed") + "/" + reason);
    });
    WaitForDiskJobs();
    std::lock_guard lock(mu);
    // Run while the finisher still exists, as its owner would do.
    for (auto& task : posted) task();  // the main loop's turn
  }
  EXPECT_TRUE(finishedElsewhere);
  EXPECT_EQ(results, (std::vector<std::string>{"saved/", "failed/" + osErrorText(ENOENT)}));
  EXPECT_EQ(test::readFile(wav), wavOf("abcd"));
}

// An owner that is gone gets nothing, and the clip still becomes its WAV.
// The disk thread is held on an earlier finish until the owner is
// gone, so that its finish cannot end first.
TEST_F(Bin2wav8kTest, a_finisher_destroyed_before_its_finish_ends_posts_nothing_but_the_wav_is_made) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // This post blocks the disk thread until the release. The future is shared because std::function
  // needs a callable that can be copied.
  WavFinisher holder([released](std::function<void()>) { released.wait(); });
  test::writeFile(dir.file("first.bin"), staged("ab"));
  holder.finish(dir.file("first.bin"), dir.file("first.wav"), [](bool, const std::string&) {});
  std::atomic<int> posts{0};
  test::writeFile(raw, staged("abcd"));
  {
    // Its destructor must return while the disk thread is still held: the release comes after this
    // scope, so waiting there for the finish would hang the test.
    WavFinisher gone([&](std::function<void()>) { ++posts; });
    gone.finish(raw, wav, [](bool, const std::string&) {});
  }
  release.set_value();
  WaitForDiskJobs();
  EXPECT_EQ(posts.load(), 0);
  EXPECT_EQ(test::readFile(wav), wavOf("abcd"));
}

}  // namespace
}  // namespace bx
