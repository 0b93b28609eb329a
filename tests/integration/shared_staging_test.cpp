// Two programs saving clips into one downloads folder share its staging
// file's name, never its content: the second finds the file held and saves
// nothing, and the first saves its own clip whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "sim/content.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace bx {
namespace {

namespace fs = std::filesystem;

const sim::VoiceRing kRing{0x002, 0x7A7};  // the simulator's default ring

// "--clip" of the simulator and its clip.
struct Clip {
  std::string option;
  sim::VoiceClip clip;
  int64_t size() const { return sim::voiceClipSize(clip, kRing); }
};
// Twelve blocks (two minutes) against eight (one minute, the shortest clip
// that is listed), recorded at the same moment.
const Clip kFirst{"261201_100000-010-01B", {{2026, 12, 1}, 10, 0, 0, 0x010, 0x01B}};
const Clip kSecond{"261201_100000-100-107", {{2026, 12, 1}, 10, 0, 0, 0x100, 0x107}};

// bx340-sim as a user starts it, reached through a link at linkPath.
class Simulator {
 public:
  Simulator(const Clip& clip, const std::string& linkPath, const std::string& rate)
      : program_(std::string(BX_SIM_PATH) + " --date 2026-12-18 --rate " + rate + " --clip " + clip.option +
                 " --link '" + linkPath + "' >/dev/null 2>&1") {
    // The link is made once the pty is open.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::is_symlink(linkPath) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
 private:
  test::BackgroundProgram program_;
};

std::string cliCommand(const std::string& port, const std::string& downloads) {
  return std::string("env BNTHVXDL_TODAY=2026-12-18 ") + BX_CLI_PATH + " --port '" + port + "' --downloads '" +
         downloads + "' --range 5 --download-voice 0 --timeout 60";
}

// The WAV's data is exactly the clip, recording 1 of its simulator.
void expectWavOf(const std::string& path, const Clip& clip) {
  const std::string wav = test::readFile(path);
  ASSERT_EQ(wav.size(), 44 + static_cast<size_t>(clip.size())) << path;
  const auto bytes = sim::ClipAudio(0).bytes(0, static_cast<size_t>(clip.size()));
  EXPECT_EQ(std::memcmp(bytes.data(), wav.data() + 44, bytes.size()), 0) << path;
}

// The CLI printed the message of key: its English text, or the key itself
// in a build without the translations.
bool saidMessage(const std::string& output, const std::string& key, const std::string& english) {
  return output.find("message: " + english) != std::string::npos || output.find("message: " + key) != std::string::npos;
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename());
  return names;
}

TEST(SharedStaging, a_second_program_finds_the_staging_file_held_and_saves_nothing) {
  test::TempDir scratch;
  const std::string downloads = scratch.file("Downloads");
  const std::string staging = downloads + "/Bnthvxdl/tempVoiceData.bin";
  // The first instrument is slow enough to be caught mid-clip.
  Simulator first(kFirst, scratch.file("first"), "400000");
  Simulator second(kSecond, scratch.file("second"), "0");
  test::BackgroundProgram firstCli(cliCommand(scratch.file("first"), downloads) + " >'" + scratch.file("first.out") +
                                   "' 2>&1");
  ASSERT_TRUE(firstCli.started());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  struct stat st {};
  while (!(::stat(staging.c_str(), &st) == 0 && st.st_size > 44) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GT(st.st_size, 44) << test::readFile(scratch.file("first.out"));
  // The first program is held mid-clip while the second one tries.
  firstCli.signal(SIGSTOP);
  const test::ProgramRun secondRun = test::runProgram(cliCommand(scratch.file("second"), downloads) + " 2>&1");
  firstCli.signal(SIGCONT);

  EXPECT_EQ(secondRun.status, 1) << secondRun.output;
  EXPECT_TRUE(saidMessage(secondRun.output, "staging_busy", "Another download into this folder is running."))
      << secondRun.output;
  EXPECT_FALSE(saidMessage(secondRun.output, "download_complete", "Download complete.")) << secondRun.output;
  EXPECT_NE(secondRun.output.find("bnthvxdl-cli: 1 download(s) not saved"), std::string::npos) << secondRun.output;

  EXPECT_EQ(firstCli.wait(), 0) << test::readFile(scratch.file("first.out"));
  const std::string firstOutput = test::readFile(scratch.file("first.out"));
  EXPECT_TRUE(saidMessage(firstOutput, "download_complete", "Download complete.")) << firstOutput;
  ASSERT_EQ(namesIn(downloads + "/Bnthvxdl/voice"), std::vector<std::string>{"2026-12-01_10-00_2_voice.wav"});
  expectWavOf(downloads + "/Bnthvxdl/voice/2026-12-01_10-00_2_voice.wav", kFirst);
  EXPECT_FALSE(fs::exists(staging));
}

TEST(SharedStaging, whatever_lies_at_the_staging_name_never_reaches_the_wav) {
  const struct {
    const char* what;
    void (*place)(const std::string& staging, const std::string& scratch);
  } cases[] = {
      {"a FIFO", [](const std::string& staging, const std::string&) { ASSERT_EQ(::mkfifo(staging.c_str(), 0644), 0); }},
      {"a link to a FIFO",
       [](const std::string& staging, const std::string& scratch) {
         ASSERT_EQ(::mkfifo((scratch + "/fifo").c_str(), 0644), 0);
         fs::create_symlink(scratch + "/fifo", staging);
       }},
      {"a link to a tty", [](const std::string& staging, const std::string&) { fs::create_symlink("/dev/tty", staging); }},
      // An earlier attempt's bytes, more than the clip has.
      {"a longer clip",
       [](const std::string& staging, const std::string&) { test::writeFile(staging, std::string(2000000, 'x')); }},
  };
  for (const auto& c : cases) {
    test::TempDir scratch;
    const std::string downloads = scratch.file("Downloads");
    fs::create_directories(downloads + "/Bnthvxdl");
    c.place(downloads + "/Bnthvxdl/tempVoiceData.bin", scratch.path());
    Simulator instrument(kSecond, scratch.file("sim"), "0");
    const test::ProgramRun run = test::runProgram(cliCommand(scratch.file("sim"), downloads) + " 2>&1");
    EXPECT_EQ(run.status, 0) << c.what << "\n" << run.output;
    EXPECT_TRUE(saidMessage(run.output, "download_complete", "Download complete.")) << c.what << "\n" << run.output;
    expectWavOf(downloads + "/Bnthvxdl/voice/2026-12-01_10-00_1_voice.wav", kSecond);
  }
}

}  // namespace
}  // namespace bx
