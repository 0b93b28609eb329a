// Voice downloads end to end: the real controller with a recording window
// and virtual watchdog ticks, the simulated instrument on a real pty.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/localized.h"
#include "support/link_harness.h"
#include "voice/staging_file.h"

namespace bx {
namespace {

using test::LinkHarness;

sim::Config configWith(const std::function<void(sim::Config&)>& change) {
  sim::Config config = test::testInstrumentConfig();
  change(config);
  return config;
}

// The default content lists five rows; recording 3 (5 blocks) is too short.
// Row 2 is the recording across the empty blocks (3E0..410, 25 blocks of
// data), row 3 the one that wraps round the ring.
constexpr int kRowAcrossEmptyBlocks = 2;
constexpr int kRowWrapped = 3;
const std::string kWavAcrossEmptyBlocks = "2026-07-21_09-41_7_voice.wav";
const std::string kWavWrapped = "2026-11-28_16-05_2_voice.wav";
constexpr int kWrappedBytes = 16 * 130560;

std::string le32(uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
          static_cast<char>(v >> 24 & 0xFF)};
}

// The WAV the clip must become, written out field by field.
std::string wavOf(const std::vector<uint8_t>& clip) {
  const auto n = static_cast<uint32_t>(clip.size());
  std::string wav = "RIFF" + le32(n + 36) + "WAVEfmt " + le32(16) + std::string("\x01\x00\x01\x00", 4) + le32(8000) +
                    le32(16000) + std::string("\x02\x00\x10\x00", 4) + "data" + le32(n);
  wav.append(clip.begin(), clip.end());
  return wav;
}

class VoiceFlow {
 public:
  explicit VoiceFlow(sim::Config config = test::testInstrumentConfig()) : h(std::move(config)) {}

  void press(int row) {
    h.window.view_voice_index().selectRow(row);
    h.controller->action_button_download_voice();
  }
  int expected() { return h.engine().clip().bytesExpected(); }
  int64_t received() { return h.engine().clip().bytesReceived(); }
  // Real time: until the receive thread has counted n bytes and the line is
  // quiet (a few more would show as a different count).
  bool receivedExactly(int64_t n) {
    if (!h.eventually([&] { return received() >= n; }, 15000)) return false;
    h.eventually([] { return false; }, 30);
    return received() == n;
  }
  // Until the instrument has taken the closing "#detail" (the second, after
  // identification's) under the configuration that leaves it unanswered:
  // lifting the silence before that would answer it, and its reply would run
  // ahead of the one the test sends.
  bool closingDetailHeld() {
    return h.eventually([&] {
      const auto commands = h.commands();
      return std::count(commands.begin(), commands.end(), "#detail") >= 2;
    });
  }
  // The watchdog gives up on the 51st tick after the last data. A download
  // started by a driver tick may have seen some watchdog ticks already (they
  // fire within the same second of virtual time).
  void ticksBeforeStall() { h.watchdogTicks(50 - h.engine().clip().idleTicks()); }
  void stall() {
    ticksBeforeStall();
    h.watchdogTicks(1);
  }
  // The instrument's answer to "#cdcwait", then driver ticks until the
  // retry's download command is out (when one follows).
  bool answered() {
    return h.eventually([&] { return h.engine().status() != TRY_RX_VOICE_WAIT; });
  }
  // Commands of the voice transfer, "vx" left out.
  std::vector<std::string> voiceCommands() const {
    std::vector<std::string> out;
    for (const auto& c : h.commands()) {
      if (c.rfind("vh", 0) == 0 || c.rfind("vr", 0) == 0 || c.rfind("#cdcwait", 0) == 0) out.push_back(c);
    }
    return out;
  }
  std::string rawPath() const { return h.downloads.path() + "/Bnthvxdl/tempVoiceData.bin"; }
  std::string wavPath(const std::string& name) const { return h.voiceFolder() + "/" + name; }
  bool controlsOn() {
    return h.window.button_download_voice().isEnabled() && h.window.button_reconnect().isEnabled() &&
           h.window.comboBox_index_search_range().isEnabled() && h.window.view_voice_index().isEnabled();
  }

  LinkHarness h;
};

// ---- complete transfers -----------------------------------------------------

struct CleanCase {
  const char* name;
  friend void PrintTo(const CleanCase& c, std::ostream* os) { *os << c.name; }
  const char* firmware;
  int row;
  int recording;
  std::string command;
  std::string wavName;
  int blocks;  // of data
};

class CleanTransfer : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanTransfer, SavesTheClipByteForByteOnTheNextTick) {
  const CleanCase& c = GetParam();
  VoiceFlow f(configWith([&](sim::Config& config) { config.firmwareVersion = c.firmware; }));
  ASSERT_TRUE(f.h.connect());
  f.press(c.row);
  EXPECT_TRUE(f.h.window.progressBar_cdc().isHidden() == false);
  EXPECT_FALSE(f.h.window.button_download_voice().isEnabled());
  EXPECT_FALSE(f.h.window.button_reconnect().isEnabled());
  ASSERT_EQ(f.expected(), c.blocks * 130560);
  ASSERT_TRUE(f.receivedExactly(f.expected()));
  EXPECT_TRUE(f.h.window.messages.empty());

  f.h.watchdogTicks(1);
  EXPECT_EQ(f.h.window.progressValues.back(), 100);
  EXPECT_EQ(f.h.window.messages, std::vector<std::string>{"download_complete" + c.wavName});
  const std::string wav = test::readFile(f.wavPath(c.wavName));
  const std::string want = wavOf(f.h.instrument.clipBytes(c.recording));
  ASSERT_EQ(wav.size(), want.size());
  EXPECT_TRUE(wav == want) << "first difference at byte "
                           << std::mismatch(wav.begin(), wav.end(), want.begin()).first - wav.begin();
  EXPECT_FALSE(test::fileExists(f.rawPath()));
  ASSERT_EQ(f.h.outcomes.size(), 1u);
  EXPECT_TRUE(f.h.outcomes[0].saved);
  EXPECT_EQ(f.h.outcomes[0].path, f.wavPath(c.wavName));

  // From wait level 0 and without retries nothing else is sent.
  EXPECT_EQ(f.voiceCommands(), std::vector<std::string>{c.command});
  const bool acknowledged = c.command[1] == 'h';
  EXPECT_EQ(f.h.commandCount("vx"), acknowledged ? f.expected() / 2040 : 0);
  EXPECT_TRUE(f.h.atRest());
  EXPECT_TRUE(f.controlsOn());
  // The progress only climbs.
  EXPECT_TRUE(std::is_sorted(f.h.window.progressValues.begin(), f.h.window.progressValues.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Variants, CleanTransfer,
    ::testing::Values(
        // The acknowledged stream stops after a few chunks unless every 2040
        // bytes are answered with "vx": it completes only if they are.
        CleanCase{"acknowledged_across_the_empty_blocks", "V1.180", kRowAcrossEmptyBlocks, 2, "vh02",
                  kWavAcrossEmptyBlocks, 25},
        CleanCase{"plain_wrapped", "V1.170", kRowWrapped, 4, "vr04", kWavWrapped, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the retry ladder ------------------------------------------------------

struct LadderCase {
  const char* name;
  friend void PrintTo(const LadderCase& c, std::ostream* os) { *os << c.name; }
  int startIndex;    // g_cdcwait_index before the transfer
  int shortAttempts; // attempts that arrive 100 bytes short
  std::vector<std::string> commands;
  std::string message;
  int endIndex;
};

class RetryLadder : public ::testing::TestWithParam<LadderCase> {};

TEST_P(RetryLadder, RetriesTwiceRaisingTheWaitLevel) {
  const LadderCase& c = GetParam();
  VoiceFlow f(configWith([&](sim::Config& config) {
    config.voice.shortfallBytes = 100;
    config.voice.shortfallAttempts = c.shortAttempts;
  }));
  ASSERT_TRUE(f.h.connect());
  f.h.engine().clip().setWaitLevelIndex(c.startIndex);
  f.press(kRowAcrossEmptyBlocks);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const bool isShort = attempt < c.shortAttempts;
    ASSERT_TRUE(f.receivedExactly(f.expected() - (isShort ? 100 : 0))) << "attempt " << attempt;
    if (!isShort) {
      f.h.watchdogTicks(1);
      break;
    }
    f.ticksBeforeStall();
    EXPECT_TRUE(f.h.window.messages.empty());
    EXPECT_TRUE(f.h.controller->isTimer1Running());
    f.h.watchdogTicks(1);
    if (attempt == 2) break;
    // Between the attempts the staging file stays held: no other program
    // takes it while the wait level is asked for.
    EXPECT_EQ(StagingFile().open(f.rawPath()).kind, StagingFile::Opened::Busy);
    // The bar says that the clip is fetched again.
    EXPECT_EQ(f.h.window.progressBar_cdc().statusText(), "voice_retry_status: " + std::to_string(attempt + 1));
    // The wait level is asked for and echoed; the next tick downloads again.
    ASSERT_TRUE(f.answered());
    EXPECT_EQ(f.h.engine().status(), TX_VOICE_DOWNLOAD);
    EXPECT_FALSE(f.controlsOn());
    ASSERT_TRUE(f.h.tickUntil([&] { return f.h.engine().clip().active(); }, 3));
  }
  EXPECT_EQ(f.voiceCommands(), c.commands);
  EXPECT_EQ(f.h.window.messages, std::vector<std::string>{c.message});
  EXPECT_EQ(f.h.window.progressBar_cdc().statusText(), "");
  EXPECT_EQ(f.h.engine().clip().waitLevelIndex(), c.endIndex);
  EXPECT_EQ(f.h.engine().clip().retries(), 0);
  EXPECT_TRUE(f.h.atRest());
  EXPECT_TRUE(f.controlsOn());
  ASSERT_EQ(f.h.outcomes.size(), 1u);
  const bool saved = c.message.rfind("download_complete", 0) == 0;
  EXPECT_EQ(f.h.outcomes[0].saved, saved);
  // A failed clip stays on disk as far as it came, until the next transfer.
  EXPECT_EQ(test::fileExists(f.rawPath()), !saved);
  EXPECT_EQ(test::fileExists(f.wavPath(kWavAcrossEmptyBlocks)), saved);
  // Over, saved or not: the staging file is free for the next program.
  EXPECT_EQ(StagingFile().open(f.rawPath()).kind, StagingFile::Opened::Yes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetryLadder,
    ::testing::Values(
        LadderCase{"third_short_transfer_gives_up", 0, 3,
                   {"vh02", "#cdcwait 5", "vh02", "#cdcwait 8", "vh02"}, "retry_recive_fail", 2},
        // Finishing after a retry keeps the raised level and sends nothing.
        LadderCase{"second_retry_completes", 0, 2,
                   {"vh02", "#cdcwait 5", "vh02", "#cdcwait 8", "vh02"}, "download_complete" + kWavAcrossEmptyBlocks,
                   2},
        LadderCase{"level_stays_at_the_top", 3, 1, {"vh02", "#cdcwait 15", "vh02"},
                   "download_complete" + kWavAcrossEmptyBlocks, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VoiceDownload, ACleanTransferStepsTheWaitLevelDownOnce) {
  VoiceFlow f;
  ASSERT_TRUE(f.h.connect());
  f.h.engine().clip().setWaitLevelIndex(2);
  f.press(kRowWrapped);
  ASSERT_TRUE(f.receivedExactly(f.expected()));
  f.h.watchdogTicks(1);
  // The message comes first, then the new level is asked for and echoed.
  EXPECT_EQ(f.h.window.messages, std::vector<std::string>{"download_complete" + kWavWrapped});
  EXPECT_EQ(f.h.engine().clip().waitLevelIndex(), 1);
  ASSERT_TRUE(f.answered());
  EXPECT_EQ(f.h.engine().status(), CONNECTED_IDLE);
  EXPECT_EQ(f.h.instrument.waitLevel(), 5);
  ASSERT_TRUE(f.h.eventually([&] { return f.controlsOn(); }));
  EXPECT_TRUE(f.h.atRest());
  // A second clean transfer steps down to 0; at 0 a third one sends nothing.
  for (int i = 0; i < 2; ++i) {
    f.press(kRowWrapped);
    ASSERT_TRUE(f.receivedExactly(f.expected()));
    f.h.watchdogTicks(1);
    ASSERT_TRUE(f.answered());
    ASSERT_TRUE(f.h.eventually([&] { return f.controlsOn(); }));
  }
  EXPECT_EQ(f.voiceCommands(), (std::vector<std::string>{"vh04", "#cdcwait 5", "vh04", "#cdcwait 0", "vh04"}));
  EXPECT_EQ(f.h.window.messages.size(), 3u);
  EXPECT_EQ(f.h.outcomes.size(), 3u);
}

// ---- stalls that are not retried, and those that are ------------------------

struct StallCase {
  const char* name;
  friend void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }
  std::function<void(sim::VoiceFaults&)> fault;
  int arriving;  // bytes that arrive, relative to the expected count
  std::vector<std::string> commands;
  std::string message;  // "" when a retry is asked for instead
};

class Stall : public ::testing::TestWithParam<StallCase> {};

TEST_P(Stall, IsJudgedBySizeOfTheShortfall51TicksAfterTheLastData) {
  const StallCase& c = GetParam();
  VoiceFlow f(configWith([&](sim::Config& config) { c.fault(config.voice); }));
  ASSERT_TRUE(f.h.connect());
  f.press(kRowWrapped);
  ASSERT_TRUE(f.receivedExactly(f.expected() + c.arriving));
  // More than one acknowledgement window past the clip is an overshoot,
  // judged on the next tick rather than after the silence.
  if (c.arriving <= 2040) {
    f.h.watchdogTicks(50);
    EXPECT_TRUE(f.h.window.messages.empty());
    EXPECT_EQ(f.h.engine().clip().active(), 1);
  }
  f.h.watchdogTicks(1);
  EXPECT_FALSE(f.h.controller->isTimer1Running());
  EXPECT_EQ(f.h.engine().clip().active(), 0);
  if (c.message.empty()) {
    EXPECT_TRUE(f.h.window.messages.empty());
    EXPECT_EQ(f.h.engine().clip().retries(), 1);
    ASSERT_TRUE(f.answered());
    EXPECT_EQ(f.h.engine().status(), TX_VOICE_DOWNLOAD);
    EXPECT_TRUE(f.h.outcomes.empty());
  } else {
    EXPECT_EQ(f.h.window.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(f.h.engine().clip().retries(), 0);
    EXPECT_EQ(f.h.engine().clip().waitLevelIndex(), 0);
    EXPECT_TRUE(f.h.atRest());
    EXPECT_TRUE(f.controlsOn());
    ASSERT_EQ(f.h.outcomes.size(), 1u);
    EXPECT_FALSE(f.h.outcomes[0].saved);
  }
  EXPECT_EQ(f.voiceCommands(), c.commands);
  EXPECT_FALSE(test::fileExists(f.wavPath(kWavWrapped)));
  // A device that keeps streaming never fills the staging file past the clip.
  const auto kept = static_cast<int64_t>(test::readFile(f.rawPath()).size());
  EXPECT_LE(kept, 44 + std::min<int64_t>(f.expected() + c.arriving, f.expected()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Stall,
    ::testing::Values(
        StallCase{"more_than_2047_missing_fails_at_once", [](sim::VoiceFaults& v) { v.shortfallBytes = 2048; }, -2048,
                  {"vh04"}, "recive_fail"},
        StallCase{"2047_missing_is_retried", [](sim::VoiceFaults& v) { v.shortfallBytes = 2047; }, -2047,
                  {"vh04", "#cdcwait 5"}, ""},
        StallCase{"no_data_at_all", [](sim::VoiceFaults& v) { v.stallAfterBytes = 0; }, -kWrappedBytes, {"vh04"},
                  "recive_fail"},
        // More than expected never completes; the shortfall is then negative.
        StallCase{"extra_bytes_are_retried", [](sim::VoiceFaults& v) { v.extraBytes = 100; }, 100,
                  {"vh04", "#cdcwait 5"}, ""},
        StallCase{"a_stream_far_past_its_size_is_counted_not_kept", [](sim::VoiceFaults& v) { v.extraBytes = 3000000; },
                  3000000, {"vh04", "#cdcwait 5"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VoiceDownload, AnEchoOfAnotherLevelEndsTheRetrySilently) {
  VoiceFlow f(configWith([](sim::Config& config) {
    config.voice.shortfallBytes = 100;
    config.voice.ignoreCdcwait = true;
  }));
  ASSERT_TRUE(f.h.connect());
  f.press(kRowWrapped);
  ASSERT_TRUE(f.receivedExactly(f.expected() - 100));
  f.stall();
  // Unanswered, the retry waits with the controls off and no watchdog.
  f.h.eventually([] { return false; }, 100);
  for (int i = 0; i < 3; ++i) f.h.tick();
  EXPECT_EQ(f.h.engine().status(), TRY_RX_VOICE_WAIT);
  EXPECT_FALSE(f.h.controller->isTimer1Running());
  EXPECT_FALSE(f.controlsOn());

  sim::Config answering = f.h.instrument.config();
  answering.voice.ignoreCdcwait = false;
  f.h.instrument.setConfig(answering);
  ASSERT_TRUE(f.h.controller->port().writeString("#cdcwait 8\r\n"));  // echoed as 8, while 5 was asked for
  ASSERT_TRUE(f.answered());
  EXPECT_EQ(f.h.engine().status(), CONNECTED_IDLE);
  ASSERT_TRUE(f.h.eventually([&] { return f.controlsOn(); }));
  EXPECT_TRUE(f.h.window.messages.empty());
  EXPECT_EQ(f.h.engine().clip().retries(), 0);  // the next clip has every retry
  for (int i = 0; i < 2; ++i) f.h.tick();
  EXPECT_EQ(f.h.commandCount("vh04"), 1);
}

// ---- the link under a transfer ----------------------------------------------

TEST(VoiceDownload, AFailedCommandWriteEndsTheTransfer) {
  VoiceFlow f;
  ASSERT_TRUE(f.h.connect());
  // The port is gone before the main thread has heard of it: the state is
  // still idle. (No posted work runs while waiting.)
  f.h.instrument.hangUp();
  for (int i = 0; i < 500 && f.h.controller->port().readThreadRunning(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(f.h.controller->port().readThreadRunning());
  f.press(kRowWrapped);
  EXPECT_EQ(f.h.window.messages, std::vector<std::string>{"Benthovox power is off"});
  EXPECT_EQ(f.h.engine().clip().active(), 0);
  EXPECT_FALSE(f.h.controller->isTimer1Running());
  EXPECT_EQ(f.h.engine().autoIndexUpdate(), 0);
  EXPECT_TRUE(f.h.controller->windowShouldClose());
  ASSERT_EQ(f.h.outcomes.size(), 1u);
  EXPECT_FALSE(f.h.outcomes[0].saved);
  EXPECT_FALSE(f.h.window.button_download_voice().isEnabled());
}

TEST(VoiceDownload, ARunningTransferHoldsTheWindowUntilTheInstrumentIsPulled) {
  VoiceFlow f(configWith([](sim::Config& config) { config.voice.stallAfterBytes = kWrappedBytes / 2; }));
  ASSERT_TRUE(f.h.connect());
  f.press(kRowWrapped);
  ASSERT_TRUE(f.receivedExactly(kWrappedBytes / 2));
  f.h.watchdogTicks(1);
  EXPECT_EQ(f.h.window.progressBar_cdc().value(), 50);
  f.h.tick();
  EXPECT_TRUE(f.h.controller->isProcessing());
  EXPECT_FALSE(f.h.controller->windowShouldClose());

  f.h.unplug();
  f.h.tick();
  EXPECT_EQ(f.h.engine().status(), SERIAL_DISCONNECTED);
  EXPECT_FALSE(f.h.controller->isProcessing());
  EXPECT_TRUE(f.h.controller->windowShouldClose());
  // Half the clip is missing: the download ends without a retry, saying the
  // instrument went.
  f.stall();
  EXPECT_EQ(f.h.window.messages, std::vector<std::string>{"link_lost_download"});
  EXPECT_EQ(f.h.engine().clip().active(), 0);
  ASSERT_EQ(f.h.outcomes.size(), 1u);
  EXPECT_FALSE(f.h.outcomes[0].saved);
}

TEST(VoiceDownload, ARetryThatCannotBeAskedForEndsTheDownload) {
  VoiceFlow f(configWith([](sim::Config& config) { config.voice.shortfallBytes = 100; }));
  ASSERT_TRUE(f.h.connect());
  f.press(kRowWrapped);
  ASSERT_TRUE(f.receivedExactly(f.expected() - 100));
  f.h.instrument.hangUp();
  ASSERT_TRUE(f.h.eventually([&] { return !f.h.controller->port().readThreadRunning(); }));
  f.stall();
  // The port hung up: the user is told the instrument went, not that it is
  // off, and to plug it in again.
  EXPECT_EQ(f.h.window.messages, std::vector<std::string>{localized("link_lost_download")});
  EXPECT_EQ(f.h.engine().status(), SERIAL_DISCONNECTED);
  EXPECT_EQ(f.h.engine().autoIndexUpdate(), 0);
  EXPECT_EQ(f.h.engine().clip().active(), 0);
  ASSERT_EQ(f.h.outcomes.size(), 1u);
  EXPECT_FALSE(f.h.outcomes[0].saved);
}

// The controls are on again before the reply to the closing "#detail" of
// the index load is in: a press then waits for that reply (or, without one,
// half a second) before it asks for the clip.
class PressBeforeClosingReply : public ::testing::TestWithParam<bool> {};

TEST_P(PressBeforeClosingReply, AsksForTheClipOnlyOnceTheLinkIsQuiet) {
  const bool replyComes = GetParam();
  VoiceFlow f;
  f.h.load();
  ASSERT_TRUE(f.h.plugIn());
  ASSERT_TRUE(f.h.tickUntil([&] { return f.h.engine().status() == TX_VOICE_INDEX; }));
  sim::Config slow = f.h.instrument.config();
  slow.silentCommands = {"#detail"};
  f.h.instrument.setConfig(slow);
  ASSERT_TRUE(f.h.tickUntil([&] {
    return !f.h.engine().autoIndexUpdate() && f.h.window.button_download_voice().isEnabled();
  }));
  ASSERT_TRUE(f.h.controller->closingReplyPending());
  ASSERT_TRUE(f.closingDetailHeld());

  f.press(kRowWrapped);
  EXPECT_EQ(f.h.engine().clip().active(), 0);
  if (replyComes) {
    // The late reply, as the instrument would send it.
    slow.silentCommands.clear();
    f.h.instrument.setConfig(slow);
    ASSERT_TRUE(f.h.controller->port().writeString("#detail\r\n"));
    ASSERT_TRUE(f.h.eventually([&] { return !f.h.controller->closingReplyPending(); }));
  }
  if (!replyComes) {
    EXPECT_TRUE(f.voiceCommands().empty());
    f.h.loop.advance(500);
  }
  // The clip is asked for as soon as the reply is in, or taken as lost.
  ASSERT_TRUE(f.h.eventually([&] { return f.h.engine().clip().active(); }));
  ASSERT_TRUE(f.receivedExactly(f.expected()));
  f.h.watchdogTicks(1);
  EXPECT_EQ(f.h.window.messages, std::vector<std::string>{"download_complete" + kWavWrapped});
  EXPECT_EQ(test::readFile(f.wavPath(kWavWrapped)), wavOf(f.h.instrument.clipBytes(4)));
  EXPECT_EQ(f.voiceCommands(), std::vector<std::string>{"vh04"});
  EXPECT_TRUE(f.controlsOn());
}

INSTANTIATE_TEST_SUITE_P(Replies, PressBeforeClosingReply, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "late_reply" : "no_reply"; });

// The reply is in on the receive thread and waits to be handled on the main
// thread: a press in between goes ahead once it is, and the settling leaves
// the search range and Reconnect off until the clip ends.
TEST(VoiceDownload, PressedBetweenTheClosingReplyAndItsSettlingKeepsTheRestControlsOff) {
  VoiceFlow f;
  f.h.load();
  ASSERT_TRUE(f.h.plugIn());
  ASSERT_TRUE(f.h.tickUntil([&] { return f.h.engine().status() == TX_VOICE_INDEX; }));
  sim::Config slow = f.h.instrument.config();
  slow.silentCommands = {"#detail"};
  f.h.instrument.setConfig(slow);
  ASSERT_TRUE(f.h.tickUntil([&] {
    return !f.h.engine().autoIndexUpdate() && f.h.window.button_download_voice().isEnabled();
  }));
  ASSERT_TRUE(f.h.controller->closingReplyPending());
  ASSERT_TRUE(f.closingDetailHeld());
  EXPECT_FALSE(f.h.window.button_reconnect().isEnabled());

  slow.silentCommands.clear();
  f.h.instrument.setConfig(slow);
  ASSERT_TRUE(f.h.controller->port().writeString("#detail\r\n"));
  // Not drained: the reply stays posted.
  ASSERT_TRUE(f.h.loop.waitForPosted(5000));
  f.press(kRowWrapped);
  f.h.loop.drain();
  EXPECT_EQ(f.h.engine().clip().active(), 1);
  f.h.loop.drain();
  EXPECT_FALSE(f.h.window.button_reconnect().isEnabled());
  EXPECT_FALSE(f.h.window.comboBox_index_search_range().isEnabled());

  ASSERT_TRUE(f.receivedExactly(f.expected()));
  f.h.watchdogTicks(1);
  EXPECT_EQ(f.h.window.messages, std::vector<std::string>{"download_complete" + kWavWrapped});
  EXPECT_TRUE(f.controlsOn());
}

TEST(VoiceDownload, PressedOutsideIdleOnlyDisablesTheControls) {
  VoiceFlow f;
  ASSERT_TRUE(f.h.connect());
  f.h.engine().placeAt(RX_LOG_HISTORY);
  f.press(kRowWrapped);
  f.h.loop.drain();
  EXPECT_FALSE(f.controlsOn());
  EXPECT_TRUE(f.voiceCommands().empty());
  EXPECT_FALSE(test::fileExists(f.rawPath()));
}

// ---- a clip that cannot be saved ---------------------------------------------

// Limits the size of every file this process writes, as a full disk would
// (root ignores permissions, and the raw file is not written through
// AtomicFile's hook). Writes past the limit fail with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

struct UnsavedCase {
  const char* name;
  friend void PrintTo(const UnsavedCase& c, std::ostream* os) { *os << c.name; }
  // Called before the button is pressed; what it returns lives until every
  // byte has arrived.
  std::function<std::shared_ptr<void>(VoiceFlow&)> beforeStart;
  std::function<void(VoiceFlow&)> beforeTick;
  bool rawComplete;  // the raw file holds the whole clip
  std::string reason;  // what the message says went wrong
};

class Unsaved : public ::testing::TestWithParam<UnsavedCase> {};

// A whole clip that could not become its WAV is kept, and the message says
// where; one the disk took only part of is removed, so that its space is
// there for the next download.
TEST_P(Unsaved, KeepsAWholeClipAndSaysWhereAndRemovesAPartOne) {
  const UnsavedCase& c = GetParam();
  VoiceFlow f;
  ASSERT_TRUE(f.h.connect());
  {
    std::shared_ptr<void> fault = c.beforeStart ? c.beforeStart(f) : nullptr;
    f.press(kRowWrapped);
    ASSERT_TRUE(f.receivedExactly(f.expected()));
  }
  if (c.beforeTick) c.beforeTick(f);
  f.h.watchdogTicks(1);
  const std::string told = "save_fail_reason: " + c.reason + "\n" + kWavWrapped;
  if (c.rawComplete) {
    EXPECT_EQ(f.h.window.messages, std::vector<std::string>{told + "\nclip_kept_at: " + f.rawPath()});
    // The staging file: the header's room, then the whole clip.
    EXPECT_TRUE(test::readFile(f.rawPath()) == wavOf(f.h.instrument.clipBytes(4)));
  } else {
    EXPECT_EQ(f.h.window.messages, std::vector<std::string>{told});
    EXPECT_FALSE(std::filesystem::exists(f.rawPath()));
  }
  EXPECT_FALSE(std::filesystem::is_regular_file(f.wavPath(kWavWrapped)));
  ASSERT_EQ(f.h.outcomes.size(), 1u);
  EXPECT_FALSE(f.h.outcomes[0].saved);
  EXPECT_TRUE(f.h.atRest());
}

TEST(VoiceDownload, AStagingFileThatCannotBeOpenedIsToldWithItsReason) {
  VoiceFlow f;
  ASSERT_TRUE(f.h.connect());
  std::filesystem::create_directories(f.rawPath() + "/in_the_way");
  f.press(kRowWrapped);
  EXPECT_EQ(f.h.window.messages,
            std::vector<std::string>{"save_fail_reason: EISDIR (Is a directory)\ntempVoiceData.bin"});
  EXPECT_TRUE(f.h.logs.contains("DownloadVoiceData Filename=" + f.rawPath() + " filehandle is nil."));
  EXPECT_EQ(f.voiceCommands(), std::vector<std::string>{});
  ASSERT_TRUE(f.h.eventually([&] { return f.h.outcomes.size() == 1; }));
  EXPECT_FALSE(f.h.outcomes[0].saved);
  EXPECT_TRUE(std::filesystem::is_directory(f.rawPath() + "/in_the_way"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Unsaved,
    ::testing::Values(
        // Root may write anywhere, so the folder is replaced by a file.
        UnsavedCase{"voice_folder_is_not_a_folder", nullptr,
                    [](VoiceFlow& f) {
                      std::filesystem::remove_all(f.h.voiceFolder());
                      test::writeFile(f.h.voiceFolder(), "x");
                    },
                    true, "ENOTDIR (Not a directory)"},
        UnsavedCase{"a_folder_under_the_wavs_name", nullptr,
                    [](VoiceFlow& f) { std::filesystem::create_directory(f.wavPath(kWavWrapped)); }, true,
                    "EISDIR (Is a directory)"},
        // Every byte is counted, but not every byte reached the raw file.
        UnsavedCase{"disk_full_under_the_raw_file",
                    [](VoiceFlow&) { return std::static_pointer_cast<void>(std::make_shared<FileSizeLimit>(500000)); },
                    nullptr, false, "EFBIG (File too large)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bx

namespace bx {
namespace {

// A clip that ends without its retry confirmed, or cut by the port within
// one acknowledgement window of its end, leaves the next clip (on this link
// or after a replug) every retry.
enum class RetryEnd { OtherWaitLevel, PortClosedNearTheEnd };

class RetryCount : public ::testing::TestWithParam<RetryEnd> {};

TEST_P(RetryCount, IsTheNextClipsInFull) {
  const bool otherLevel = GetParam() == RetryEnd::OtherWaitLevel;
  VoiceFlow f(configWith([&](sim::Config& config) {
    if (otherLevel) {
      config.voice.shortfallBytes = 100;
      config.faults.push_back(sim::CommandFault::text("#cdcwait", 1, sim::CommandFault::Action::Reply,
                                                      "cdcwait = 7\r\n"));
    } else {
      config.voice.hangUpAfterBytes = kWrappedBytes - 1000;
    }
  }));
  ASSERT_TRUE(f.h.connect());
  f.press(kRowWrapped);
  if (otherLevel) {
    ASSERT_TRUE(f.receivedExactly(f.expected() - 100));
    f.stall();
    ASSERT_TRUE(f.h.tickUntil([&] { return f.h.outcomes.size() == 1 && f.h.atRest(); }, 5));
  } else {
    ASSERT_TRUE(f.h.eventually([&] { return !f.h.controller->port().readThreadRunning(); }, 15000));
    ASSERT_TRUE(f.h.eventually([&] { return f.h.outcomes.size() == 1; }));
    std::string error;
    ASSERT_TRUE(f.h.instrument.start(error)) << error;
    ASSERT_EQ(f.h.controller->openSerialPort(f.h.instrument.slavePath(), 9600), "");
    ASSERT_TRUE(f.h.tickUntil([&] { return f.h.atRest(); }, 40));
  }
  EXPECT_FALSE(f.h.outcomes[0].saved);

  sim::Config sound = f.h.instrument.config();
  sound.voice = {};
  sound.voice.shortfallBytes = 100;
  sound.voice.shortfallAttempts = 3;
  sound.faults.clear();
  f.h.instrument.setConfig(sound);
  f.press(kRowWrapped);
  EXPECT_EQ(f.h.window.progressBar_cdc().statusText(), "");
  // Two retries, as for the first clip of a session: the third short
  // transfer gives up.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    ASSERT_TRUE(f.receivedExactly(f.expected() - 100)) << attempt;
    f.stall();
    EXPECT_EQ(f.h.window.progressBar_cdc().statusText(), "voice_retry_status: " + std::to_string(attempt));
    ASSERT_TRUE(f.answered());
    ASSERT_TRUE(f.h.tickUntil([&] { return f.h.engine().clip().active(); }, 3));
  }
  ASSERT_TRUE(f.receivedExactly(f.expected() - 100));
  f.stall();
  EXPECT_EQ(f.h.window.messages.back(), "retry_recive_fail");
}

INSTANTIATE_TEST_SUITE_P(Ends, RetryCount,
                         ::testing::Values(RetryEnd::OtherWaitLevel, RetryEnd::PortClosedNearTheEnd),
                         [](const auto& info) {
                           return info.param == RetryEnd::OtherWaitLevel ? "other_wait_level" : "port_closed_near_the_end";
                         });

}  // namespace
}  // namespace bx

namespace bx {
namespace {

// An instrument that overshoots and keeps sending never pauses: the
// transfer is retried twice and then given up on, within a bounded number
// of watchdog ticks, and the staging file never holds more than the clip.
TEST(VoiceDownload, AStreamThatOvershootsAndNeverPausesEnds) {
  VoiceFlow f(configWith([](sim::Config& config) { config.voice.extraBytes = int64_t{1} << 30; }));
  ASSERT_TRUE(f.h.connect());
  f.press(kRowWrapped);
  const auto ended = [&] { return f.h.outcomes.size() == 1; };
  for (int tick = 0; tick < 100 && !ended(); ++tick) {
    f.h.watchdogTicks(1);
    f.h.tick();
  }
  ASSERT_TRUE(ended());
  ASSERT_EQ(f.h.window.messages.size(), 1u);
  if (f.h.outcomes[0].saved) {
    // A slow host can look at the count between the clip's last byte and
    // the first one past it: then the clip is whole, and saved as it is.
    EXPECT_EQ(f.h.window.messages[0].rfind("download_complete", 0), 0u) << f.h.window.messages[0];
    EXPECT_EQ(test::readFile(f.h.outcomes[0].path).size(), 44u + static_cast<size_t>(kWrappedBytes));
    return;
  }
  // The stream's last bytes may still be in flight when "#cdcwait" stops
  // it: its echo is then lost among them, and the reply watchdog ends the
  // clip instead of the last retry. Either way it ends, with one message.
  EXPECT_TRUE(f.h.window.messages[0] == "retry_recive_fail" || f.h.window.messages[0] == "recive_fail")
      << f.h.window.messages[0];
  const auto commands = f.voiceCommands();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 2),
            (std::vector<std::string>{"vh04", "#cdcwait 5"}));
  EXPECT_LE(test::readFile(f.rawPath()).size(), 44u + static_cast<size_t>(kWrappedBytes));
}

}  // namespace
}  // namespace bx
