// The link engine driven with tables of frames and ticks: replies in, the
// commands it sends, the state it reaches and what it tells the front end
// out. No port, window or controller.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/localized.h"
#include "protocol/commands.h"
#include "sim/content.h"
#include "support/engine_rig.h"
#include "support/test_env.h"

namespace bx {
namespace {

using test::EngineRig;

std::vector<int> numbers(const std::vector<ListRow>& rows) {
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

// Identified, an empty voice list read, "lh" sent: the history is next.
void toTheHistory(EngineRig& rig) {
  rig.identify();
  rig.voiceIndexReply(sim::voiceIndexText({}, {}));
  rig.tick();
}

TEST(LinkEngineIdentification, OneCommandPerStepThenTheVoiceIndex) {
  EngineRig rig;
  rig.identify();
  EXPECT_EQ(rig.commands, (std::vector<std::string>{cmd::kKind, cmd::kDetail, cmd::kGser, cmd::kVoiceIndex}));
  EXPECT_EQ(rig.engine.status(), RX_VOICE_INDEX);
  EXPECT_EQ(rig.engine.payloadExpectation().type(), eSERIAL_RX_VOICE_INDEX);
  EXPECT_TRUE(rig.engine.voiceAckMode());
  ASSERT_EQ(rig.identities.size(), 1u);
  EXPECT_EQ(rig.identities[0].model, "BX340");
  EXPECT_EQ(rig.engine.snapshot().phase, LinkPhase::ReadingVoiceIndex);
}

struct RefusedReply {
  const char* name;
  int repliesBefore;  // answered as a BX340 does before this one
  const char* reply;
  std::vector<std::string> messageKeys;
};

class LinkEngineRefusedReply : public testing::TestWithParam<RefusedReply> {};

// A reply that does not fit fails the link: the reason is shown beside the
// lists and Reconnect is the way back (the port is still open).
TEST_P(LinkEngineRefusedReply, FailsTheLinkWithItsReason) {
  const auto& c = GetParam();
  EngineRig rig;
  const char* good[] = {"OK BX340CS\r\n", "OK 1.180 a b c d\r\n"};
  rig.tick();
  for (int i = 0; i < c.repliesBefore; ++i) {
    rig.reply(good[i]);
    rig.tick();
    rig.tick();
  }
  rig.reply(c.reply);
  EXPECT_EQ(rig.engine.status(), SERIAL_DISCONNECTED);
  const LinkSnapshot snap = rig.engine.snapshot();
  EXPECT_EQ(snap.phase, LinkPhase::Failed);
  EXPECT_TRUE(snap.portOpen);
  EXPECT_FALSE(snap.notice.empty());
  std::vector<std::string> expected;
  for (const auto& key : c.messageKeys) expected.push_back(localized(key));
  EXPECT_EQ(rig.messages, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, LinkEngineRefusedReply,
    testing::Values(RefusedReply{"kind_other_model", 0, "OK BX200CS\r\n", {"target_model_error"}},
                    RefusedReply{"detail_short", 1, "OK 1.180\r\n", {}},
                    RefusedReply{"gser_bad", 2, "NG\r\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The index load: the voice list in range, then the history and one block
// per dive from the highest log down, closed with "#detail"; the link is at
// rest only once that reply is in, whole (it may come in two reads).
TEST(LinkEngineIndexLoad, ListsBothAndRestsOnceTheClosingReplyIsWhole) {
  EngineRig rig;
  rig.engine.setSearchDate(20240101);
  rig.identify();
  // Ten blocks make a listed clip; the 2023 one is out of range, the last
  // names more blocks than the voice memory holds.
  rig.voiceIndexReply(sim::voiceIndexText({{{2025, 3, 4}, 10, 20, 0, 2, 11},
                                           {{2023, 5, 6}, 11, 0, 0, 12, 21},
                                           {{2026, 1, 2}, 9, 5, 0, 22, 31},
                                           {{2026, 1, 3}, 9, 5, 0, 0x10, 0xFFF}},
                                          {}));
  EXPECT_EQ(numbers(rig.voiceRows), (std::vector<int>{1, 3}));
  rig.commands.clear();
  rig.tick();  // "lh"
  rig.history(sim::historyRecord(7, 3, 5));
  rig.block(blockOf(4, {2025, 6, 1}));
  rig.block(blockOf(3, {2024, 2, 1}));
  EXPECT_FALSE(rig.engine.linkAtRest());
  rig.block(blockOf(2, {2023, 12, 1}));
  EXPECT_EQ(rig.commands, (std::vector<std::string>{cmd::kLogHistory, cmd::logBlock(4), cmd::logBlock(3),
                                                    cmd::logBlock(2), cmd::kDetail}));
  EXPECT_EQ(numbers(rig.logRows), (std::vector<int>{4, 3}));
  EXPECT_EQ(rig.walksEnded, 1);
  EXPECT_EQ(rig.engine.status(), CONNECTED_IDLE);
  EXPECT_TRUE(rig.engine.closingReplyPending());
  EXPECT_FALSE(rig.engine.linkAtRest());

  rig.reply("OK 1.180 a b");
  EXPECT_TRUE(rig.engine.closingReplyPending()) << "half a reply";
  rig.reply(" c d\r\n");
  EXPECT_FALSE(rig.engine.closingReplyPending());
  EXPECT_TRUE(rig.engine.linkAtRest());
  EXPECT_EQ(rig.engine.snapshot().phase, LinkPhase::Idle);
}

TEST(LinkEngineIndexLoad, AnEmptyHistoryEndsTheLoadWithoutABlockOrDetail) {
  EngineRig rig;
  toTheHistory(rig);
  rig.commands.clear();
  rig.history(sim::historyRecord(1, 0, 0));
  EXPECT_TRUE(rig.commands.empty());
  EXPECT_EQ(rig.engine.status(), CONNECTED_IDLE);
  EXPECT_FALSE(rig.engine.closingReplyPending());
  EXPECT_TRUE(rig.engine.linkAtRest());
}

// A reply that stops coming is given up after a few ticks without progress;
// bytes of a block arriving are progress.
TEST(LinkEngineWatchdog, GivesUpOnAReplyThatStopsComing) {
  EngineRig rig;
  toTheHistory(rig);
  rig.history(sim::historyRecord(7, 3, 5));
  for (int i = 1; i <= LinkEngine::kReplyTimeoutTicks + 1; ++i) {
    rig.engine.receiveSink().blockProgress(i * 500);
    rig.tick();
  }
  EXPECT_TRUE(rig.messages.empty());
  for (int i = 0; i < LinkEngine::kReplyTimeoutTicks + 1 && rig.messages.empty(); ++i) rig.tick();
  EXPECT_EQ(rig.messages, std::vector<std::string>{localized("link_no_reply")});
  EXPECT_EQ(rig.engine.snapshot().phase, LinkPhase::Failed);
}

// After a new search range, a "vi" reply that never comes whole leaves the
// way back open: the load is given up and Reconnect is on again.
TEST(LinkEngineWatchdog, ALostIndexReplyAfterARangeChangeIsGivenUp) {
  EngineRig rig;
  toTheHistory(rig);
  rig.history(sim::historyRecord(1, 0, 0));
  ASSERT_TRUE(rig.engine.linkAtRest());
  rig.engine.reloadIndexes();
  for (int i = 0; i < 2 * LinkEngine::kReplyTimeoutTicks && rig.messages.empty(); ++i) rig.tick();
  EXPECT_EQ(rig.messages, std::vector<std::string>{localized("link_no_reply")});
  const LinkSnapshot snap = rig.engine.snapshot();
  EXPECT_EQ(snap.phase, LinkPhase::Failed);
  EXPECT_TRUE(snap.portOpen);
}

TEST(LinkEngineLoss, TheRegistryCountsInEveryPhaseButAfterAFailure) {
  EngineRig rig;
  rig.identify();
  rig.attached = false;
  rig.commands.clear();
  rig.tick();
  EXPECT_EQ(rig.engine.snapshot().phase, LinkPhase::Gone);
  EXPECT_TRUE(rig.engine.snapshot().disconnectShown);
  EXPECT_EQ(rig.messages, std::vector<std::string>{localized("link_lost_voice_index")});
  rig.tick();
  EXPECT_TRUE(rig.commands.empty());
  EXPECT_EQ(rig.messages.size(), 1u);
}

TEST(LinkEngineWrites, AFailedWriteOfTheLoadIsToldAndEndsTheLoad) {
  EngineRig rig;
  rig.tick();
  rig.reply("OK BX340CS\r\n");
  for (const char* reply : {"OK 1.180 a b c d\r\n", "OK a b 12345 c\r\n"}) {
    rig.tick();
    rig.tick();
    rig.reply(reply);
  }
  rig.writesSucceed = false;
  rig.tick();  // "vi" refused
  EXPECT_EQ(rig.messages, std::vector<std::string>{"Benthovox power is off"});
  EXPECT_FALSE(rig.engine.autoIndexUpdate());
}

// A dive whose request the line refused ends once, with its reason, and
// leaves the link at rest: the watchdog finds nothing to give up on later.
TEST(LinkEngineWrites, ARefusedDiveRequestEndsWithOneOutcome) {
  EngineRig rig;
  toTheHistory(rig);
  rig.history(sim::historyRecord(7, 1, 5));
  rig.block(blockOf(4, {2025, 6, 1}));
  rig.reply("OK 1.180 a b c d\r\n");
  ASSERT_TRUE(rig.engine.linkAtRest());
  rig.writesSucceed = false;
  EXPECT_TRUE(rig.engine.downloadDive(4));
  for (int i = 0; i < 3 * LinkEngine::kReplyTimeoutTicks; ++i) rig.tick();
  ASSERT_EQ(rig.outcomes.size(), 1u);
  EXPECT_FALSE(rig.outcomes[0].saved);
  EXPECT_EQ(rig.outcomes[0].reason, "Benthovox power is off");
  EXPECT_TRUE(rig.engine.linkAtRest());
}

// The payload asked for again starts a new unit: a block request bumps the
// sequence the receive thread frames by.
TEST(LinkEnginePayload, EachBlockRequestIsANewUnit) {
  EngineRig rig;
  toTheHistory(rig);
  rig.history(sim::historyRecord(7, 3, 5));
  const auto first = rig.engine.payloadExpectation().value();
  rig.block(blockOf(4, {2025, 6, 1}));
  const auto second = rig.engine.payloadExpectation().value();
  EXPECT_EQ(first.type, eSERIAL_RX_LOG_DATA);
  EXPECT_EQ(second.type, eSERIAL_RX_LOG_DATA);
  EXPECT_NE(first.sequence, second.sequence);
}

}  // namespace
}  // namespace bx
