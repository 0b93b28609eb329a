// The link subsystems driven against a fake session: reply bytes in, what
// they asked of the session out. No controller, window or port.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "divelog/dive_log_download.h"
#include "divelog/dive_log_index.h"
#include "platform/localized.h"
#include "protocol/commands.h"
#include "protocol/driver_tick.h"
#include "protocol/identification_replies.h"
#include "sim/content.h"
#include "support/fake_session.h"
#include "voice/voice_index.h"

namespace bx {
namespace {

using test::FakeSession;

std::vector<int> numbers(const std::vector<FakeSession::Row>& rows) {
  std::vector<int> out;
  for (const auto& row : rows) out.push_back(row.number);
  return out;
}

std::vector<uint8_t> blockOf(int logNumber, sim::Date date) {
  sim::Dive dive;
  dive.logNumber = logNumber;
  dive.date = date;
  const sim::DiveBlock block = sim::encodeDiveBlock(dive);
  return {block.begin(), block.end()};
}

TEST(DiveLogIndexWalk, AsksFromTheHighestLogDownAndClosesWithDetail) {
  FakeSession session;
  SharedState& s = session.state();
  s.g_auto_index_update.store(1);
  s.g_serial_port_status.store(RX_LOG_HISTORY);
  s.g_index_search_date.store(20240101);
  DiveLogIndex index(session);

  // Three logs, the highest numbered 4; the oldest is before the range.
  const auto history = sim::historyRecord(7, 3, 5);
  index.historyReceived(history.data());
  index.blockReceived(blockOf(4, {2025, 6, 1}));
  index.blockReceived(blockOf(3, {2024, 2, 1}));
  index.blockReceived(blockOf(2, {2023, 12, 1}));
  session.drain();

  EXPECT_EQ(session.commands,
            (std::vector<std::string>{cmd::logBlock(4), cmd::logBlock(3), cmd::logBlock(2), cmd::kDetail}));
  EXPECT_EQ(numbers(session.logRows), (std::vector<int>{4, 3}));
  EXPECT_EQ(session.logSelected, 0);
  EXPECT_EQ(s.g_serial_port_status.load(), CONNECTED_IDLE);
  EXPECT_EQ(s.g_auto_index_update.load(), 0);
  EXPECT_TRUE(session.closingReplyPending());
}

// The main thread sends the next command once the link looks at rest; the
// closing "#detail" must be due by then, or the next command goes out ahead
// of it and its reply is read as that command's answer.
TEST(ClosingDetail, IsDueBeforeTheLinkLooksAtRest) {
  FakeSession session;
  SharedState& s = session.state();
  const auto looksAtRest = [&s] {
    return s.g_serial_port_status.load() == CONNECTED_IDLE && s.g_auto_index_update.load() == 0 &&
           s.g_log_transfer_mode.load() == kLogTransferIndex;
  };
  std::vector<bool> atRestWhenSent;
  // A download press goes ahead on an idle link with no closing reply due:
  // an index load that turned idle before its "#detail" was due left a gap
  // a press went through. (A dive download is idle all along.)
  std::optional<bool> idleWhenTheWalkSent;
  session.onClosingDetail = [&] {
    atRestWhenSent.push_back(looksAtRest());
    if (s.g_auto_index_update.load() == 1) idleWhenTheWalkSent = s.g_serial_port_status.load() == CONNECTED_IDLE;
  };

  // The end of a dive download.
  const auto folder = std::filesystem::path(::testing::TempDir()) / "closing_detail_logs";
  std::filesystem::create_directories(folder);
  DataPaths paths;
  paths.g_logFolderPath = folder.string();
  s.setPaths(paths);
  s.g_serial_port_status.store(CONNECTED_IDLE);
  s.g_log_transfer_mode.store(kLogTransferDownload);
  s.g_receive_data_type_is_voice_record.store(eSERIAL_RX_LOG_DATA);
  DiveLogDownload download(session);
  download.blockReceived(blockOf(4, {2025, 6, 1}));
  session.drain();
  ASSERT_EQ(session.outcomes.size(), 1u);
  EXPECT_TRUE(session.outcomes[0].saved);
  EXPECT_TRUE(looksAtRest());
  EXPECT_EQ(s.g_receive_data_type_is_voice_record.load(), eSERIAL_RX_RESPONSE);

  // The end of an index walk.
  s.g_auto_index_update.store(1);
  s.g_serial_port_status.store(RX_LOG_HISTORY);
  s.g_index_search_date.store(20240101);
  DiveLogIndex index(session);
  const auto history = sim::historyRecord(7, 1, 5);
  index.historyReceived(history.data());
  index.blockReceived(blockOf(4, {2025, 6, 1}));
  session.drain();
  EXPECT_TRUE(looksAtRest());

  EXPECT_EQ(atRestWhenSent, (std::vector<bool>{false, false}));
  EXPECT_EQ(idleWhenTheWalkSent, std::optional<bool>(false));
  std::filesystem::remove_all(folder);
}

TEST(DiveLogIndexWalk, AnEmptyHistoryEndsTheLoadWithoutABlockOrDetail) {
  FakeSession session;
  SharedState& s = session.state();
  s.g_auto_index_update.store(1);
  DiveLogIndex index(session);

  const auto history = sim::historyRecord(1, 0, 0);
  index.historyReceived(history.data());
  session.drain();

  EXPECT_TRUE(session.commands.empty());
  EXPECT_EQ(s.g_serial_port_status.load(), CONNECTED_IDLE);
  EXPECT_FALSE(session.closingReplyPending());
  EXPECT_TRUE(session.logRows.empty());
}

TEST(VoiceIndexReply, ListsTheClipsInRangeAndMovesTheLoadOn) {
  FakeSession session;
  SharedState& s = session.state();
  s.g_auto_index_update.store(1);
  s.g_index_search_date.store(20240101);
  VoiceIndex index(session);

  // Ten blocks make a listed clip; the 2023 one is out of range.
  const std::vector<sim::VoiceClip> clips = {
      {{2025, 3, 4}, 10, 20, 0, 2, 11},
      {{2023, 5, 6}, 11, 0, 0, 12, 21},
      {{2026, 1, 2}, 9, 5, 0, 22, 31},
      // More blocks than the voice memory holds: no recording of ours.
      {{2026, 1, 3}, 9, 5, 0, 0x10, 0xFFF},
  };
  const std::string reply = sim::voiceIndexText(clips, {});
  index.replyReceived(reply);
  ASSERT_TRUE(session.voiceRows.empty()) << "the list is built on the main thread";
  session.drain();

  EXPECT_EQ(numbers(session.voiceRows), (std::vector<int>{1, 3}));
  EXPECT_EQ(session.voiceSelected, 0);
  EXPECT_EQ(s.g_serial_port_status.load(), TX_LOG_HISTORY);

  // A reply that is not text drops the index the download would read.
  index.replyReceived(std::string("\xff\xfe", 2));
  session.drain();
  EXPECT_EQ(s.voiceIndex(), nullptr);
}

struct IdentificationCase {
  const char* name;
  void (IdentificationReplies::*handler)(std::string_view);
  const char* reply;
  int statusAfter;
  std::vector<std::string> messageKeys;
};

class IdentificationReply : public testing::TestWithParam<IdentificationCase> {};

TEST_P(IdentificationReply, MovesTheStateOrDisconnects) {
  const auto& c = GetParam();
  FakeSession session;
  IdentificationReplies replies(session);
  (replies.*c.handler)(c.reply);
  session.drain();
  EXPECT_EQ(session.state().g_serial_port_status.load(), c.statusAfter);
  std::vector<std::string> expected;
  for (const auto& key : c.messageKeys) expected.push_back(localized(key));
  EXPECT_EQ(session.messages, expected);
  const bool failed = !session.events.empty() && session.events.front().starts_with("linkFailed:");
  EXPECT_EQ(failed, c.statusAfter == SERIAL_DISCONNECTED);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, IdentificationReply,
    testing::Values(
        IdentificationCase{"kind_ok", &IdentificationReplies::kindReply, "OK BX340CS\r\n", TRY_CONNECT_KIND_OK, {}},
        IdentificationCase{"kind_other_model", &IdentificationReplies::kindReply, "OK BX200CS\r\n",
                           SERIAL_DISCONNECTED, {"target_model_error"}},
        IdentificationCase{"detail_ok", &IdentificationReplies::detailReply, "OK 1.180 a b c d",
                           TRY_CONNECT_DETAIL_OK, {}},
        IdentificationCase{"detail_short", &IdentificationReplies::detailReply, "OK 1.180", SERIAL_DISCONNECTED, {}},
        IdentificationCase{"gser_ok", &IdentificationReplies::gserReply, "OK a b 12345 c", CONNECTED_IDLE, {}},
        IdentificationCase{"gser_bad", &IdentificationReplies::gserReply, "NG", SERIAL_DISCONNECTED, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DriverTickWithSession, WalksIdentificationOneCommandPerStepAndReportsAFailedWrite) {
  FakeSession session;
  SharedState& s = session.state();
  DriverTick tick(session);

  tick.timer2Call();  // port open: "#kind"
  s.g_serial_port_status.store(TRY_CONNECT_KIND_OK);
  tick.timer2Call();  // a step without a command
  tick.timer2Call();  // "#detail"
  EXPECT_EQ(session.commands, (std::vector<std::string>{cmd::kKind, cmd::kDetail}));
  EXPECT_EQ(s.g_serial_port_status.load(), TRY_CONNECT_RX_DETAIL);

  session.writesSucceed = false;
  s.g_serial_port_status.store(TX_VOICE_INDEX);
  s.g_auto_index_update.store(1);
  tick.timer2Call();
  EXPECT_EQ(session.messages, std::vector<std::string>{"Benthovox power is off"});
  EXPECT_EQ(s.g_auto_index_update.load(), 0);

  // The instrument gone in any phase but after a failure:
  // the session handles it as gone, and nothing goes out.
  session.deviceAttached = false;
  for (int status : {TRY_CONNECT_RX_KIND, TRY_CONNECT_RX_DETAIL, RX_VOICE_INDEX, RX_LOG_HISTORY, CONNECTED_IDLE,
                     TX_VOICE_INDEX, SERIAL_DISCONNECTED}) {
    s.g_serial_port_status.store(status);
    session.events.clear();
    session.commands.clear();
    tick.timer2Call();
    const bool expected = status != SERIAL_DISCONNECTED;
    EXPECT_EQ(session.events, expected ? std::vector<std::string>{"instrumentGone"} : std::vector<std::string>{})
        << status;
    EXPECT_TRUE(session.commands.empty()) << status;
  }
}

// A reply that stops coming is given up after a few ticks without progress;
// a reply in bytes (a block growing) is progress.
TEST(DriverTickWithSession, GivesUpOnAReplyThatStopsComing) {
  FakeSession session;
  DriverTick tick(session);
  SharedState& s = session.sharedState;
  s.g_serial_port_status.store(RX_LOG_HISTORY);
  s.g_receive_data_type_is_voice_record.store(eSERIAL_RX_LOG_DATA);
  auto timedOut = [&] { return session.events == std::vector<std::string>{"replyTimedOut"}; };
  for (int i = 0; i < DriverTick::kReplyTimeoutTicks; ++i) {
    s.g_dive_log_block_length.fetch_add(1024);  // bytes keep coming
    tick.timer2Call();
  }
  EXPECT_TRUE(session.events.empty());
  for (int i = 0; i < DriverTick::kReplyTimeoutTicks && !timedOut(); ++i) tick.timer2Call();
  EXPECT_TRUE(timedOut());

  // Idle with no transfer is not a wait; a dive download's block is.
  session.events.clear();
  s.g_serial_port_status.store(CONNECTED_IDLE);
  s.g_receive_data_type_is_voice_record.store(eSERIAL_RX_RESPONSE);
  for (int i = 0; i < 3 * DriverTick::kReplyTimeoutTicks; ++i) tick.timer2Call();
  EXPECT_TRUE(session.events.empty());
  s.g_log_transfer_mode.store(kLogTransferDownload);
  s.g_receive_data_type_is_voice_record.store(eSERIAL_RX_LOG_DATA);
  for (int i = 0; i <= DriverTick::kReplyTimeoutTicks && !timedOut(); ++i) tick.timer2Call();
  EXPECT_TRUE(timedOut());
}

}  // namespace
}  // namespace bx
