// Downloading one dive through a real pty to the simulator: one "lp", one
// block, one CSV file in a temporary Downloads folder, the closing "#detail".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "logbook/dive_log_text.h"
#include "platform/atomic_file.h"
#include "support/link_harness.h"
#include "support/worked_example.h"

namespace bx {
namespace {

namespace fs = std::filesystem;
using test::LinkHarness;
using test::testInstrumentConfig;

sim::Config workedExampleConfig() {
  sim::Config config = testInstrumentConfig();
  config.dives.clear();
  const auto block = test::workedExampleBlock();
  std::copy(block.begin(), block.end(), config.rawBlocks[0].begin());
  return config;
}

// Logs 8, 9 and 10 only: the history says start 10, count 3.
sim::Config logs8To10Config() {
  sim::Config config = testInstrumentConfig();
  config.dives = sim::generateDives(config.referenceDate, 11);
  std::erase_if(config.dives, [](const sim::Dive& d) { return d.logNumber < 8; });
  return config;
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string csvNameOf(const LinkHarness& h, int logNumber) {
  const auto block = h.instrument.diveBlock(logNumber);
  return DiveLogCsvFileName(DiveLogBlock(block.begin(), block.end()));
}

// Presses the download button as the user does and waits for the outcome
// and the reply to the closing "#detail".
bool download(LinkHarness& h) {
  const size_t before = h.outcomes.size();
  h.controller->action_button_download_log();
  return h.eventually([&] { return h.outcomes.size() == before + 1 && h.atRest(); });
}

class FailingDisk {
 public:
  explicit FailingDisk(long long afterBytes) { testing_hooks::failWritesAfterBytes(afterBytes); }
  ~FailingDisk() { testing_hooks::failWritesAfterBytes(-1); }
};

TEST(DiveLogDownload, WorkedExampleBlockGivesTheExampleFileByteForByteAndItsName) {
  LinkHarness h(workedExampleConfig());
  ASSERT_TRUE(h.connect());
  ASSERT_EQ(h.controller->items_log_index, std::vector<std::string>{"2023/05/15 05:30 45min"});

  const std::string path = h.logFolder() + "/" + test::kWorkedExampleFileName;
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(download(h)) << round;
    EXPECT_EQ(test::readFile(path), test::kWorkedExampleCsv) << round;
    // The same dive twice gives one file, the second replacing the first.
    EXPECT_EQ(filesIn(h.logFolder()), std::vector<std::string>{test::kWorkedExampleFileName}) << round;
    EXPECT_EQ(h.window.messages.back(), "2023-05-15_05-30_45\r\ndownload_complete") << round;
    EXPECT_TRUE(h.outcomes.back().saved);
    EXPECT_EQ(h.outcomes.back().path, path);
    const auto commands = h.commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(commands.end() - 2, commands.end()),
              (std::vector<std::string>{"lp000000", "#detail"}));
  }
  EXPECT_EQ(h.window.messages.size(), 2u);
  EXPECT_TRUE(h.window.button_download_log().isEnabled());
  EXPECT_TRUE(h.window.button_download_voice().isEnabled());
  EXPECT_TRUE(h.window.view_log_index().isEnabled());
  EXPECT_TRUE(h.window.comboBox_index_search_range().isEnabled());
  EXPECT_EQ(h.engine().payloadExpectation().type(), eSERIAL_RX_RESPONSE);
}

// Erased log memory reads 0xFF throughout: no valid date, the largest dive
// time and profile size. It is listed and saved under placeholder texts that
// keep the file name plain, and its profile stops at the block's end.
TEST(DiveLogDownload, ErasedBlockIsSavedUnderPlaceholderNames) {
  sim::Config config = testInstrumentConfig();
  config.dives.clear();
  config.rawBlocks[0].fill(0xFF);
  LinkHarness h(config);
  ASSERT_TRUE(h.connect());
  ASSERT_EQ(h.controller->items_log_index, std::vector<std::string>{"xxxx/xx/xx xx:xx 65535min"});
  ASSERT_TRUE(download(h));
  EXPECT_EQ(h.window.messages.back(), "xxxx-xx-xx_xx-xx_65535\r\ndownload_complete");
  EXPECT_EQ(filesIn(h.logFolder()), std::vector<std::string>{"xxxx-xx-xx_xx-xx_65535_profile.csv"});
  const std::string csv = test::readFile(h.logFolder() + "/xxxx-xx-xx_xx-xx_65535_profile.csv");
  EXPECT_EQ(csv.rfind("date,xxxx-xx-xx\nentry time,xx:xx\nexit time,xx:xx\n", 0), 0u);
  // Record 511 (time 511 x 255) is the last whole row.
  const std::string last = "\n130305,655.35,-0.1,255,15,15,255,SLOW,DECO,DEPTH,PO2,O2,DALM,OUT,\n";
  ASSERT_GT(csv.size(), last.size());
  EXPECT_EQ(csv.substr(csv.size() - last.size()), last);
  EXPECT_TRUE(h.logs.containsPrefix("exception:"));
}

TEST(DiveLogDownload, FullDiskReportsTheFailureAndKeepsTheEarlierFile) {
  LinkHarness h(workedExampleConfig());
  ASSERT_TRUE(h.connect());
  const std::string path = h.logFolder() + "/" + test::kWorkedExampleFileName;
  test::writeFile(path, "an earlier download\n");
  {
    FailingDisk disk(100);
    ASSERT_TRUE(download(h));
  }
  // The reason, then what to do and where.
  EXPECT_EQ(h.window.messages, std::vector<std::string>{"save_fail_reason: ENOSPC (No space left on device)\n"
                                                        "save_fail_free_space: " + h.logFolder() +
                                                        "\n2023-05-15_05-30_45"});
  EXPECT_FALSE(h.outcomes.back().saved);
  EXPECT_EQ(test::readFile(path), "an earlier download\n");
  EXPECT_EQ(filesIn(h.logFolder()), std::vector<std::string>{test::kWorkedExampleFileName});
  // The link is back at rest with the controls on, and a retry succeeds.
  EXPECT_TRUE(h.window.button_download_log().isEnabled());
  ASSERT_TRUE(download(h));
  EXPECT_EQ(test::readFile(path), test::kWorkedExampleCsv);
}

struct ProfileSizeCase {
  int field;
  int rows;
  bool exception;
};

class ProfileSize : public ::testing::TestWithParam<ProfileSizeCase> {};

TEST_P(ProfileSize, BeyondTheProfileAreaReadsTheHeaderAndStopsAtTheBlockEnd) {
  const ProfileSizeCase& c = GetParam();
  sim::Config config = testInstrumentConfig();
  config.dive.profileSizeField = c.field;
  LinkHarness h(config);
  ASSERT_TRUE(h.connect());
  ASSERT_TRUE(download(h));
  EXPECT_TRUE(h.outcomes.back().saved);
  EXPECT_EQ(h.window.messages.back().substr(h.window.messages.back().find('\n') + 1), "download_complete");

  std::istringstream csv(test::readFile(h.logFolder() + "/" + csvNameOf(h, 4)));
  std::vector<std::string> rows;
  bool inProfile = false;
  for (std::string line; std::getline(csv, line);) {
    if (inProfile) rows.push_back(line);
    if (line.rfind("time,depth,", 0) == 0) inProfile = true;
  }
  ASSERT_EQ(static_cast<int>(rows.size()), c.rows);
  // Rows past 503 come from the header bytes; the last one read is whole.
  const auto block = h.instrument.diveBlock(4);
  const size_t at = static_cast<size_t>(c.rows - 1) * kDiveLogRecordSize;
  std::vector<std::string> fields;
  std::istringstream row(rows.back());
  for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
  ASSERT_GE(fields.size(), 7u);
  EXPECT_EQ(fields[0], std::to_string((c.rows - 1) * block[kSamplingOffset]));
  EXPECT_EQ(fields[3], std::to_string(block[at + 4]));
  EXPECT_EQ(fields[6], std::to_string(block[at + 6]));
  EXPECT_EQ(h.logs.containsPrefix("exception:"), c.exception);
}

INSTANTIATE_TEST_SUITE_P(Fields, ProfileSize,
                         ::testing::Values(ProfileSizeCase{505, 505, false}, ProfileSizeCase{513, 512, true}),
                         [](const auto& info) { return std::to_string(info.param.field); });

// A block that goes wrong on the way leaves the controls off, whether it
// was asked for by the index walk or by a download.
struct BlockFault {
  const char* name;
  bool duringDownload;
  std::function<void(sim::DiveFaults&)> fault;
};

class FaultyBlock : public ::testing::TestWithParam<BlockFault> {};

TEST_P(FaultyBlock, LeavesTheControlsOffAndWritesNothing) {
  const BlockFault& c = GetParam();
  sim::Config faulty = testInstrumentConfig();
  c.fault(faulty.dive);
  // Chunks apart, so that the bytes past 4096 share a read with the block's end.
  faulty.blockChunkPauseMicros = 2000;
  LinkHarness h(c.duringDownload ? testInstrumentConfig() : faulty);
  int lp4 = 1, lp3 = 0;  // what the walk has sent before the fault
  if (c.duringDownload) {
    ASSERT_TRUE(h.connect());
    lp4 = h.commandCount("lp000004") + 1;
    lp3 = h.commandCount("lp000003");
    h.instrument.setConfig(faulty);
    h.controller->action_button_download_log();
  } else {
    h.load();
    ASSERT_TRUE(h.plugIn());
  }
  ASSERT_TRUE(h.tickUntil([&] { return h.commandCount("lp000004") == lp4; }));
  h.eventually([] { return false; }, 300);
  for (int i = 0; i < 2; ++i) h.tick();

  EXPECT_EQ(h.commandCount("lp000003"), lp3);
  EXPECT_FALSE(h.window.button_download_log().isEnabled());
  EXPECT_FALSE(h.window.button_reconnect().isEnabled());
  EXPECT_FALSE(h.window.comboBox_index_search_range().isEnabled());
  EXPECT_FALSE(h.atRest());
  EXPECT_TRUE(filesIn(h.logFolder()).empty());
  const bool hungUp = !h.instrument.running();
  // A hang-up is the instrument gone: a download in flight ends unsaved, and
  // the message says which step the loss cut short.
  const bool endedByHangUp = hungUp && c.duringDownload;
  const std::vector<std::string> told = !hungUp         ? std::vector<std::string>{}
                                        : endedByHangUp ? std::vector<std::string>{"link_lost_download"}
                                                        : std::vector<std::string>{"link_lost_dive_walk"};
  EXPECT_EQ(h.window.messages, told);
  ASSERT_EQ(h.outcomes.size(), endedByHangUp ? 1u : 0u);
  if (endedByHangUp) {
    EXPECT_FALSE(h.outcomes[0].saved);
  }
  EXPECT_EQ(h.engine().logTransferMode(),
            c.duringDownload && !hungUp ? kLogTransferDownload : kLogTransferIndex);
  if (!hungUp) {
    EXPECT_TRUE(h.logs.contains("g_dive_log_block overflow:4112"));
  } else {
    EXPECT_FALSE(h.controller->port().readThreadRunning());
    EXPECT_FALSE(h.window.label_com_number().isHidden());
    EXPECT_EQ(h.engine().status(), SERIAL_DISCONNECTED);
    // With the link gone a press asks for nothing.
    const size_t sent = h.commands().size();
    h.controller->action_button_download_log();
    EXPECT_EQ(h.commands().size(), sent);
    EXPECT_FALSE(h.window.button_download_log().isEnabled());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultyBlock,
    ::testing::Values(BlockFault{"walk_extra_bytes", false, [](sim::DiveFaults& f) { f.extraBytes = 16; }},
                      BlockFault{"walk_hang_up", false, [](sim::DiveFaults& f) { f.hangUpAfterBytes = 3000; }},
                      BlockFault{"download_extra_bytes", true, [](sim::DiveFaults& f) { f.extraBytes = 16; }},
                      BlockFault{"download_hang_up", true, [](sim::DiveFaults& f) { f.hangUpAfterBytes = 3000; }}),
    [](const auto& info) { return std::string(info.param.name); });

// Presses that send nothing.
struct RefusedPress {
  const char* name;
  std::function<void(LinkHarness&)> setUp;
  bool controlsOff;
};

class RefusedDownload : public ::testing::TestWithParam<RefusedPress> {};

void addRow(LinkHarness& h, int number) {
  h.controller->items_log_index.push_back("2023/05/15 05:30 45min");
  h.controller->items_log_index_number.push_back(number);
  h.window.view_log_index().reloadData();
  h.window.view_log_index().selectRow(static_cast<int>(h.controller->items_log_index.size()) - 1);
}

TEST_P(RefusedDownload, SendsNothing) {
  LinkHarness h(logs8To10Config());
  ASSERT_TRUE(h.connect());
  ASSERT_EQ(h.controller->items_log_index_number, (std::vector<int>{10, 9, 8}));
  GetParam().setUp(h);
  h.logs.clear();
  const size_t sent = h.commands().size();
  h.controller->action_button_download_log();
  h.eventually([] { return false; }, 100);
  EXPECT_EQ(h.commands().size(), sent);
  EXPECT_TRUE(h.window.messages.empty());
  EXPECT_TRUE(h.outcomes.empty());
  EXPECT_FALSE(h.logs.containsPrefix("action_button_download_log"));
  EXPECT_EQ(h.window.button_download_log().isEnabled(), !GetParam().controlsOff);
  EXPECT_EQ(h.engine().logTransferMode(), kLogTransferIndex);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, RefusedDownload,
    ::testing::Values(
        // start 10, count 3: log 7 is no longer held; refused without a word.
        RefusedPress{"log_below_the_held_range", [](LinkHarness& h) { addRow(h, 7); }, false},
        RefusedPress{"negative_log_number", [](LinkHarness& h) { addRow(h, -1); }, false},
        RefusedPress{"outside_idle",
                     [](LinkHarness& h) { h.engine().placeAt(RX_VOICE_INDEX); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiveLogDownload, LowestHeldLogIsStillDownloaded) {
  LinkHarness h(logs8To10Config());
  ASSERT_TRUE(h.connect());
  h.window.view_log_index().selectRow(2);
  ASSERT_TRUE(download(h));
  EXPECT_EQ(h.commands().end()[-2], "lp000008");
  EXPECT_TRUE(test::fileExists(h.logFolder() + "/" + csvNameOf(h, 8)));
}

TEST(DiveLogDownload, WithNoRowSelectedThePressSelectsRow0) {
  LinkHarness h;
  ASSERT_TRUE(h.connect());
  h.window.view_log_index().selectRow(-1);
  EXPECT_EQ(h.window.label_log_index().text(), "");
  ASSERT_TRUE(download(h));
  EXPECT_EQ(h.window.view_log_index().selectedRow(), 0);
  EXPECT_EQ(h.commandCount("lp000004"), 2);  // the walk's and the download's
  EXPECT_EQ(filesIn(h.logFolder()), std::vector<std::string>{csvNameOf(h, 4)});
}

TEST(DiveLogDownload, ClosingAndQuittingAreAllowedWhileADiveDownloads) {
  LinkHarness h;
  ASSERT_TRUE(h.connect());
  sim::Config silent = h.instrument.config();
  silent.silentCommands = {"lp"};  // the block is awaited as long as the test needs
  h.instrument.setConfig(silent);
  const int before = h.commandCount("lp000004");
  h.controller->action_button_download_log();
  ASSERT_TRUE(h.eventually([&] { return h.commandCount("lp000004") == before + 1; }));
  EXPECT_EQ(h.engine().logTransferMode(), kLogTransferDownload);
  EXPECT_TRUE(h.controller->windowShouldClose());
  h.tick();
  EXPECT_FALSE(h.controller->isProcessing());
}

}  // namespace
}  // namespace bx
