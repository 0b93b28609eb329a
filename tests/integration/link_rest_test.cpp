// When the link is at rest, decided in one place: an index load ends with a
// closing "#detail" whose reply (or its loss, after half a second) must come
// before the next command; actions taken meanwhile wait their turn, in order,
// and none is dropped. A retry whose "#cdcwait" is never answered ends too.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/search_range.h"
#include "app/view_controller.h"
#include "session/link_engine.h"
#include "support/link_harness.h"

namespace bx {
namespace {

using sim::CommandFault;
using test::LinkHarness;
using test::testInstrumentConfig;

// The closing "#detail" of the first index load goes unanswered.
sim::Config closingReplyLost() {
  sim::Config config = testInstrumentConfig();
  config.faults.push_back({"#detail", 2, false, CommandFault::Action::Silence, 0, {}});
  return config;
}

// Loads the lists and stops where the closing reply is due.
bool loadUntilClosingReplyDue(LinkHarness& h) {
  h.load();
  if (!h.plugIn()) return false;
  return h.tickUntil([&] {
    return !h.engine().autoIndexUpdate() && h.window.button_download_voice().isEnabled();
  }) && h.controller->closingReplyPending();
}

int countOf(const std::vector<std::string>& commands, const std::string& prefix) {
  int n = 0;
  for (const auto& command : commands) n += command.rfind(prefix, 0) == 0;
  return n;
}

class ReconnectBeforeClosingReply : public ::testing::TestWithParam<bool> {};

TEST_P(ReconnectBeforeClosingReply, IdentifiesOnlyOnceTheReplyIsInOrLost) {
  const bool replyComes = GetParam();
  LinkHarness h(closingReplyLost());
  ASSERT_TRUE(loadUntilClosingReplyDue(h));
  // Not at rest, and the button says so: it comes on with the reply.
  EXPECT_FALSE(h.controller->linkAtRest());
  EXPECT_FALSE(h.window.button_reconnect().isEnabled());

  const int kinds = h.commandCount("#kind");
  h.controller->action_button_reconnect();  // as a shortcut would, ahead of the button
  h.eventually([] { return false; }, 30);
  EXPECT_EQ(h.commandCount("#kind"), kinds);
  if (replyComes) {
    ASSERT_TRUE(h.controller->port().writeString("#detail\r\n"));  // the late reply, as the instrument sends it
    ASSERT_TRUE(h.eventually([&] { return !h.controller->closingReplyPending(); }));
  } else {
    h.watchdogTicks(5);  // half a second without it
    EXPECT_TRUE(h.logs.contains("closing #detail: no reply after 500 ms"));
  }
  ASSERT_TRUE(h.eventually([&] { return h.commandCount("#kind") == kinds + 1; }));
  ASSERT_TRUE(h.tickUntil([&] { return h.atRest(); }, 40));
  EXPECT_TRUE(h.window.messages.empty());  // no "target_model_error" from a stray reply
  EXPECT_EQ(h.window.label_type().text(), "BX340");
}

INSTANTIATE_TEST_SUITE_P(Replies, ReconnectBeforeClosingReply, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "reply_comes" : "reply_lost"; });

// A lost reply holds nobody: the rest check of a front end that only waits
// (the command line) sees the link at rest after half a second.
TEST(LinkRest, ALostClosingReplyEndsTheWaitOfEveryWaiter) {
  LinkHarness h(closingReplyLost());
  ASSERT_TRUE(loadUntilClosingReplyDue(h));
  EXPECT_FALSE(h.atRest());
  h.watchdogTicks(4);
  EXPECT_FALSE(h.atRest());
  h.watchdogTicks(1);
  EXPECT_TRUE(h.atRest());
}

// A download pressed, pressed again, then a range change, all while the
// reply is due: the download runs once, and the range change after it, so
// the lists end on the range the combo box shows.
TEST(LinkRest, ActionsTakenWhileTheLinkIsBusyRunInOrderOnce) {
  LinkHarness h(closingReplyLost());
  ASSERT_TRUE(loadUntilClosingReplyDue(h));
  const int indexLoads = h.commandCount("vi");
  h.window.view_voice_index().selectRow(0);
  h.controller->action_button_download_voice();
  auto& combo = h.window.comboBox_index_search_range();
  combo.selectItem(5);
  h.controller->comboBoxSelectionDidChange();
  h.controller->action_button_download_voice();
  h.eventually([] { return false; }, 30);
  EXPECT_EQ(countOf(h.commands(), "vh"), 0);
  EXPECT_EQ(h.commandCount("vi"), indexLoads);

  h.watchdogTicks(5);  // the reply is taken as lost
  ASSERT_TRUE(h.eventually([&] { return countOf(h.commands(), "vh") == 1; }));
  ASSERT_TRUE(h.tickUntil([&] { return h.outcomes.size() == 1 && h.commandCount("vi") == indexLoads + 1 && h.atRest(); }, 60));
  EXPECT_TRUE(h.outcomes[0].saved);
  EXPECT_EQ(countOf(h.commands(), "vh"), 1);
  // The range change came after the download's command.
  const auto commands = h.commands();
  const auto clip = std::find_if(commands.begin(), commands.end(), [](const auto& c) { return c.rfind("vh", 0) == 0; });
  EXPECT_NE(std::find(clip, commands.end(), "vi"), commands.end());
  EXPECT_EQ(h.engine().searchDate(),
            SearchDateFor(combo.itemText(5), test::kTestToday.year, test::kTestToday.month, test::kTestToday.day));
}

// A retry asks for a higher wait level and the instrument never answers:
// the download ends unsaved with the failure message, the controls come
// back, and Reconnect identifies again.
TEST(LinkRest, AnUnansweredWaitLevelEndsTheRetry) {
  sim::Config config = testInstrumentConfig();
  config.voice.shortfallBytes = 100;
  config.voice.ignoreCdcwait = true;
  LinkHarness h(config);
  ASSERT_TRUE(h.connect());
  h.window.view_voice_index().selectRow(0);
  h.controller->action_button_download_voice();
  ASSERT_TRUE(h.eventually([&] {
    return h.engine().clip().bytesReceived() > 0 &&
           h.engine().clip().bytesReceived() == h.engine().clip().bytesExpected() - 100;
  }));
  h.watchdogTicks(60);  // the stall: a retry, and its "#cdcwait"
  ASSERT_EQ(h.engine().status(), TRY_RX_VOICE_WAIT);
  EXPECT_FALSE(h.window.button_reconnect().isEnabled());
  for (int i = 0; i <= LinkEngine::kReplyTimeoutTicks; ++i) h.tick();

  EXPECT_EQ(h.window.messages, std::vector<std::string>{"recive_fail"});
  ASSERT_EQ(h.outcomes.size(), 1u);
  EXPECT_FALSE(h.outcomes[0].saved);
  EXPECT_EQ(h.engine().status(), CONNECTED_IDLE);
  EXPECT_TRUE(h.atRest());
  EXPECT_TRUE(h.window.button_download_voice().isEnabled());

  const int kinds = h.commandCount("#kind");
  h.controller->action_button_reconnect();
  ASSERT_TRUE(h.tickUntil([&] { return h.atRest(); }, 40));
  EXPECT_EQ(h.commandCount("#kind"), kinds + 1);
}

}  // namespace
}  // namespace bx
