// The command-line batch: "new" and "all" beside row numbers, the saved
// lines, the summary line and its exit status, --list-only.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "sim/instrument.h"
#include "support/link_harness.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace bx {
namespace {

// The assignment in front and the 2>&1 behind are shell syntax: the first pins the day for this
// one child process, the second folds its error output into the text the tests search. Arguments
// go in unquoted, so a path with a space would split in two.
test::ProgramRun runCli(const std::string& arguments) {
  return test::runProgram(std::string("BNTHVXDL_TODAY=2026-12-18 ") + BX_CLI_PATH + " " + arguments + " 2>&1");
}

// Counts matches at line starts only, so the prefix "voice[" counts "voice[0]: ..." but neither
// "voice-saved[0]: ..." nor a "voice[" in the middle of a line.
int linesStarting(const std::string& output, const std::string& prefix) {
  int n = 0;
  for (size_t at = 0; at < output.size();) {
    const size_t end = output.find('\n', at);
    n += output.compare(at, prefix.size(), prefix) == 0;
    // A last line without a newline has been counted by now; going on would wrap npos + 1 to 0 and
    // scan the text forever.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return n;
}

class CliBatch : public ::testing::Test {
 protected:
  // Runs before each test body. A fatal failure here makes gtest skip the body, so no test uses
  // the path of an instrument that did not start.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(instrument.start(error)) << error;
  }
  // Besides the port this fixes the download folder and the range, so successive runs in one test
  // share saved files and list the same span.
  std::string port() const {
    return "--port " + instrument.slavePath() + " --downloads " + downloads.path() + " --range 5";
  }

  test::TempDir downloads;
  sim::Instrument instrument{test::testInstrumentConfig()};
};

TEST_F(CliBatch, NewSavesEverythingOnceAndASecondRunSavesNothingAndSaysSo) {
  const auto first = runCli(port() + " --download-voice new --download-log new");
  ASSERT_EQ(first.status, 0) << first.output;
  const int clips = linesStarting(first.output, "voice[");
  const int dives = linesStarting(first.output, "log[");
  // With empty lists the equalities below would hold as 0 == 0 and prove nothing.
  ASSERT_GT(clips, 0);
  ASSERT_GT(dives, 0);
  EXPECT_EQ(linesStarting(first.output, "voice-saved["), clips) << first.output;
  EXPECT_EQ(linesStarting(first.output, "log-saved["), dives) << first.output;
  EXPECT_NE(first.output.find("summary: voice " + std::to_string(clips) + " saved, 0 failed; log " +
                              std::to_string(dives) + " saved, 0 failed\n"),
            std::string::npos)
      << first.output;
  EXPECT_NE(first.output.find("voice-saved[0]: " + downloads.path() + "/Bnthvxdl/voice/"), std::string::npos);

  // The command log spans both runs; this mark lets the loop below look at the second run alone.
  const size_t sent = instrument.commands().size();
  const auto second = runCli(port() + " --download-voice new --download-log new");
  EXPECT_EQ(second.status, 0) << second.output;
  // The listing names every saved file; nothing is asked for again.
  EXPECT_EQ(linesStarting(second.output, "voice-saved["), clips) << second.output;
  EXPECT_NE(second.output.find("voice[0]: "), std::string::npos);
  // In English where the front end has its translations, else by its id.
  EXPECT_TRUE(second.output.find("message: Nothing new to download") != std::string::npos ||
              second.output.find("message: batch_nothing_new\n") != std::string::npos)
      << second.output;
  EXPECT_NE(second.output.find("summary: voice 0 saved, 0 failed; log 0 saved, 0 failed\n"), std::string::npos);
  // Reading the lists may still send commands, so the check is for voice requests, which start
  // with "vh", not for an unchanged count.
  for (size_t i = sent; i < instrument.commands().size(); ++i) {
    EXPECT_NE(instrument.commands()[i].substr(0, 2), "vh") << i;
  }

  // "all" takes the saved rows too.
  const auto all = runCli(port() + " --download-voice all");
  EXPECT_EQ(all.status, 0) << all.output;
  EXPECT_NE(all.output.find("summary: voice " + std::to_string(clips) + " saved, 0 failed; log 0 saved"),
            std::string::npos)
      << all.output;
}

TEST_F(CliBatch, AFailedItemIsCountedAndExitsOne) {
  // The voice folder is a file: no clip can be saved, the dives still are.
  std::filesystem::create_directories(downloads.path() + "/Bnthvxdl/log");
  // A plain file at this path makes creating the folder fail whatever the user's permissions. The
  // call above has to come first, as it makes the parent folder.
  test::writeFile(downloads.path() + "/Bnthvxdl/voice", "not a folder");
  const auto run = runCli(port() + " --download-voice new --download-log 0");
  // One failed item is enough for status 1, even though the dive was saved; a refused command line
  // gives 2.
  EXPECT_EQ(run.status, 1) << run.output;
  const int clips = linesStarting(run.output, "voice[");
  EXPECT_NE(run.output.find("summary: voice 0 saved, " + std::to_string(clips) + " failed; log 1 saved, 0 failed"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(linesStarting(run.output, "log-saved[0]: "), 1);
  // Each failed item with its reason; nothing about folders made at start.
  EXPECT_EQ(linesStarting(run.output, "bnthvxdl-cli: voice row "), clips) << run.output;
  EXPECT_EQ(run.output.find("could not be made"), std::string::npos) << run.output;
}

TEST_F(CliBatch, ListOnlyPrintsTheListsAndAsksForNothing) {
  // Downloads do not apply to a listing: refused, not ignored.
  const auto both = runCli(port() + " --list-only --download-voice new");
  EXPECT_EQ(both.status, 2) << both.output;
  const auto run = runCli(port() + " --list-only");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_GT(linesStarting(run.output, "voice["), 0);
  EXPECT_EQ(run.output.find("summary:"), std::string::npos);
  // Covers the refused run as well, since the log starts with the instrument.
  for (const auto& command : instrument.commands()) EXPECT_NE(command.substr(0, 2), "vh");
  // A missing folder and an empty one both pass. The exists test goes first because is_empty
  // throws on a missing path.
  EXPECT_FALSE(std::filesystem::exists(downloads.path() + "/Bnthvxdl/voice") &&
               !std::filesystem::is_empty(downloads.path() + "/Bnthvxdl/voice"));
}

TEST(CliBatchTimeout, ABatchLongerThanTheTimeOutRunsWhileItsItemsEnd) {
  // About 20 MB of clips at 1.5 MB/s: well over the time-out in all, each
  // clip well under it.
  sim::Config config = test::testInstrumentConfig();
  // 20 MB at this rate takes about 13 s, against a time-out of 9 s.
  config.bytesPerSecond = 1'500'000;
  sim::Instrument instrument(config);
  std::string error;
  ASSERT_TRUE(instrument.start(error)) << error;
  test::TempDir downloads;
  const auto start = std::chrono::steady_clock::now();
  const auto run = runCli("--port " + instrument.slavePath() + " --downloads " + downloads.path() +
                          " --range 5 --timeout 9 --download-voice new");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.status, 0) << run.output;
  // Guards the test itself: a run that ended sooner would succeed without ever passing the
  // time-out.
  EXPECT_GT(took, std::chrono::seconds(9)) << "the batch did not outlast the time-out";
  EXPECT_NE(run.output.find(" saved, 0 failed; log 0 saved, 0 failed"), std::string::npos) << run.output;
}

TEST_F(CliBatch, UsageNamesTheNewWords) {
  // No port is given, so the refusal has to come from the arguments alone.
  const auto run = runCli("--download-voice some");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.output.find("--download-voice takes a row number, new or all, not \"some\""), std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace bx
