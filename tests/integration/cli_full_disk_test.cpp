// A full disk or a file in the way: the failure names the folder and the
// next step, a clip that came whole is kept and said to be, and a clip cut
// off by the full disk leaves nothing that would fail the next download.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "sim/instrument.h"
#include "support/link_harness.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace bx {
namespace {

// The text in English where the CLI has its translations, else by its id.
bool says(const std::string& output, const std::string& english, const std::string& byKey) {
  return output.find(english) != std::string::npos || output.find(byKey) != std::string::npos;
}

test::ProgramRun runCli(const std::string& arguments) {
  return test::runProgram(std::string("BNTHVXDL_TODAY=2026-12-18 ") + BX_CLI_PATH + " " + arguments + " 2>&1");
}

class CliDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(instrument.start(error)) << error;
  }
  std::string port(const std::string& downloads) const {
    return "--port " + instrument.slavePath() + " --downloads " + downloads + " --range 5";
  }
  sim::Instrument instrument{test::testInstrumentConfig()};
  test::TempDir scratch;
};

TEST_F(CliDisk, AClipThatFillsTheDiskLeavesRoomForTheDiveAfterIt) {
  const std::string disk = scratch.file("disk");
  std::filesystem::create_directories(disk);
  // A clip is several MB: it cannot fit.
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{disk};

  const auto clip = runCli(port(disk) + " --download-voice 0");
  EXPECT_EQ(clip.status, 1) << clip.output;
  EXPECT_NE(clip.output.find("ENOSPC"), std::string::npos) << clip.output;
  EXPECT_TRUE(says(clip.output, "Free some space in " + disk + "/Bnthvxdl and download again.",
                   "save_fail_free_space: " + disk + "/Bnthvxdl\\n"))
      << clip.output;
  EXPECT_FALSE(test::fileExists(disk + "/Bnthvxdl/tempVoiceData.bin"));

  const auto dive = runCli(port(disk) + " --download-log 0");
  EXPECT_EQ(dive.status, 0) << dive.output;
  EXPECT_NE(dive.output.find("log-saved[0]: " + disk + "/Bnthvxdl/log/"), std::string::npos) << dive.output;
}

TEST_F(CliDisk, AWholeClipThatCannotBeSavedIsKeptAndSaysWhere) {
  const std::string downloads = scratch.path();
  const auto first = runCli(port(downloads) + " --download-voice 0");
  ASSERT_EQ(first.status, 0) << first.output;
  const size_t at = first.output.find("voice-saved[0]: ");
  ASSERT_NE(at, std::string::npos) << first.output;
  const std::string wav = first.output.substr(at + 16, first.output.find('\n', at) - at - 16);
  // A folder in the WAV's place, with a file in it: the rename cannot replace it.
  std::filesystem::remove(wav);
  std::filesystem::create_directories(wav);
  test::writeFile(wav + "/inside", "x");

  const auto again = runCli(port(downloads) + " --download-voice 0");
  EXPECT_EQ(again.status, 1) << again.output;
  const std::string staging = downloads + "/Bnthvxdl/tempVoiceData.bin";
  EXPECT_TRUE(says(again.output, "The whole clip was kept in " + staging + ".", "clip_kept_at: " + staging))
      << again.output;
  EXPECT_GT(std::filesystem::file_size(staging), 44u);
}

}  // namespace
}  // namespace bx
