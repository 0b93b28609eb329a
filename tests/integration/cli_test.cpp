#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "sim/instrument.h"
#include "support/link_harness.h"
#include "support/run_program.h"
#include "support/test_env.h"
#include "support/worked_example.h"

namespace bx {
namespace {

using CliRun = test::ProgramRun;

// Runs the command-line front end against the simulator on its pty.
CliRun runCli(const std::string& arguments) {
  return test::runProgram(std::string("BNTHVXDL_TODAY=2026-12-18 ") + BX_CLI_PATH + " " + arguments + " 2>&1");
}

class Cli : public ::testing::Test {
 protected:
  void start(sim::Config config = test::testInstrumentConfig()) {
    instrument = std::make_unique<sim::Instrument>(std::move(config));
    std::string error;
    ASSERT_TRUE(instrument->start(error)) << error;
  }
  std::string port() const { return "--port " + instrument->slavePath() + " --downloads " + downloads.path(); }

  test::TempDir downloads;
  std::unique_ptr<sim::Instrument> instrument;
};

TEST_F(Cli, PrintsTheIdentityAndBothListsAndExitsZero) {
  start();
  const CliRun run = runCli(port() + " --range 5");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("model: BX340\nversion: V1.180 JPN BX340 240301 R2\nserial: SN.00123456\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("voice[0]: "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("log[0]: "), std::string::npos) << run.output;
}

TEST_F(Cli, AnotherModelShowsTheMessageAndExitsOne) {
  sim::Config config = test::testInstrumentConfig();
  config.kindReply = "OK BX350CS\r\n";
  start(config);
  const CliRun run = runCli(port());
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("message: "), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("model:"), std::string::npos) << run.output;
}

TEST_F(Cli, SavesTheVoiceClipAsItsWaveFile) {
  start();
  const CliRun run = runCli(port() + " --range 5 --download-voice 0");
  ASSERT_EQ(run.status, 0) << run.output;
  // Row 0 is the first recording of the reply that is long enough and recent enough.
  const std::string folder = downloads.path() + "/Bnthvxdl/voice";
  std::string wav;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) wav = test::readFile(entry.path());
  ASSERT_GT(wav.size(), 44u) << run.output;
  bool matched = false;
  for (int k = 0; k < 10 && !matched; ++k) {
    const auto clip = instrument->clipBytes(k);
    matched = !clip.empty() && wav.size() == clip.size() + 44 &&
              std::memcmp(clip.data(), wav.data() + 44, clip.size()) == 0;
  }
  EXPECT_TRUE(matched) << "the WAV data is not any clip of the simulator";
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_FALSE(test::fileExists(downloads.path() + "/Bnthvxdl/tempVoiceData.bin"));
}

TEST_F(Cli, TheWorkedExampleBlockGivesExactlyItsFile) {
  sim::Config config = test::testInstrumentConfig();
  config.dives = sim::generateDives(config.referenceDate, 1);
  const auto block = test::workedExampleBlock();
  std::copy(block.begin(), block.end(), config.rawBlocks[0].begin());
  start(config);
  // Five years back reaches the example's date (2023-05-15).
  const CliRun run = runCli(port() + " --range 5 --download-log 0");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("log[0]: 2023/05/15 05:30 45min"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("message: 2023-05-15_05-30_45\\n"), std::string::npos) << run.output;
  EXPECT_EQ(test::readFile(downloads.path() + "/Bnthvxdl/log/" + test::kWorkedExampleFileName),
            test::kWorkedExampleCsv);
}

TEST_F(Cli, ADownloadThatIsNotSavedExitsOne) {
  start();
  // The voice folder is a file: nothing can be saved there.
  std::filesystem::create_directories(downloads.path() + "/Bnthvxdl");
  test::writeFile(downloads.path() + "/Bnthvxdl/voice", "not a folder");
  const CliRun run = runCli(port() + " --range 5 --download-voice 0");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_TRUE(test::fileExists(downloads.path() + "/Bnthvxdl/tempVoiceData.bin")) << run.output;
}

TEST_F(Cli, UsageErrorsAndTimeOutsHaveTheirOwnStatus) {
  EXPECT_EQ(runCli("--range 9").status, 2);
  EXPECT_EQ(runCli("--port /dev/null --simulate").status, 2);
  const CliRun bogus = runCli("--bogus");
  EXPECT_EQ(bogus.status, 2);
  EXPECT_EQ(bogus.output, "bnthvxdl-cli: unknown option --bogus\nTry \"bnthvxdl-cli --help\" for the options.\n");
  const CliRun version = runCli("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, std::string("bnthvxdl-cli ") + BX_VERSION + "\n");
  sim::Config config = test::testInstrumentConfig();
  config.silentCommands = {"#kind"};
  start(config);
  EXPECT_EQ(runCli(port() + " --timeout 1").status, 3);
  EXPECT_EQ(runCli("--port /dev/no-such-node --timeout 5").status, 1);
}

}  // namespace
}  // namespace bx
