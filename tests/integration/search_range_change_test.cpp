#include <gtest/gtest.h>

#include <ostream>

#include "support/link_harness.h"
#include "support/range_items.h"

namespace bx {
namespace {

// The window's English range items, so that the ranges mean something.
class SearchRangeChange : public ::testing::Test {
  test::EnglishRangeItems rangeItems_;
};

TEST_F(SearchRangeChange, WhileIdleReloadsBothListsForTheNewRange) {
  test::LinkHarness h;
  ASSERT_TRUE(h.connect());
  const auto voiceRows = h.window.rows(TableId::Voice).size();
  const auto logRows = h.window.rows(TableId::Log).size();
  h.window.comboBox_index_search_range().selectItem(5);
  h.controller->comboBoxSelectionDidChange();
  EXPECT_TRUE(h.window.rows(TableId::Voice).empty());
  EXPECT_TRUE(h.window.rows(TableId::Log).empty());
  EXPECT_FALSE(h.window.comboBox_index_search_range().isEnabled());
  ASSERT_TRUE(h.tickUntil([&] { return h.atRest(); }));
  EXPECT_GT(h.window.rows(TableId::Voice).size(), voiceRows);
  EXPECT_GT(h.window.rows(TableId::Log).size(), logRows);
  EXPECT_TRUE(h.window.comboBox_index_search_range().isEnabled());
  EXPECT_EQ(h.commandCount("vi"), 2);
}

TEST_F(SearchRangeChange, WithoutALinkOnlyRecomputesTheSearchDate) {
  test::LinkHarness h;
  h.load();
  const int before = h.engine().searchDate();
  h.window.comboBox_index_search_range().selectItem(1);
  h.controller->comboBoxSelectionDidChange();
  EXPECT_NE(h.engine().searchDate(), before);
  EXPECT_EQ(h.engine().searchDate(), 20260918);  // three months before the test's today
  EXPECT_TRUE(h.commands().empty());
}

// The controls come back before the reply to the closing "#detail"; a range
// chosen in that moment must not send "vi" into that reply.
TEST_F(SearchRangeChange, WaitsForTheReplyToTheClosingDetail) {
  test::LinkHarness h;
  ASSERT_TRUE(h.connect());
  sim::Config silent = h.instrument.config();
  silent.silentCommands = {"#detail"};
  h.instrument.setConfig(silent);
  h.engine().sendClosingDetail();
  ASSERT_TRUE(h.instrument.waitForCommandCount(h.commands().size(), 1000));
  h.window.comboBox_index_search_range().selectItem(5);
  h.controller->comboBoxSelectionDidChange();
  h.loop.advance(400);
  EXPECT_EQ(h.commandCount("vi"), 1);  // still only the first load's
  h.loop.advance(200);                 // no reply after half a second: taken as lost
  EXPECT_TRUE(h.eventually([&] { return h.commandCount("vi") == 2; }));
  EXPECT_TRUE(h.logs.containsPrefix("closing #detail: no reply after"));
}

}  // namespace
}  // namespace bx

namespace bx {
namespace {

// The reload after a range change is awaited as the first load is: a "vi"
// reply that never completes ends it with the same message, and Reconnect
// is the way back.
struct LostIndexCase {
  const char* name;
  sim::CommandFault fault;
  friend void PrintTo(const LostIndexCase& c, std::ostream* os) { *os << c.name; }
};

class RangeChangeReply : public ::testing::TestWithParam<LostIndexCase> {
  test::EnglishRangeItems rangeItems_;
};

TEST_P(RangeChangeReply, ThatNeverCompletesEndsTheLoadWithReconnectOn) {
  sim::Config config = test::testInstrumentConfig();
  config.faults.push_back(GetParam().fault);
  test::LinkHarness h(config);
  ASSERT_TRUE(h.connect());
  h.window.comboBox_index_search_range().selectItem(5);
  h.controller->comboBoxSelectionDidChange();
  ASSERT_TRUE(h.tickUntil([&] { return !h.window.messages.empty(); }, 8));
  EXPECT_EQ(h.window.messages, std::vector<std::string>{"link_no_reply"});
  EXPECT_TRUE(h.window.button_reconnect().isEnabled());
  h.controller->action_button_reconnect();
  ASSERT_TRUE(h.tickUntil([&] { return h.atRest(); }, 40));
  EXPECT_FALSE(h.window.rows(TableId::Voice).empty());
}

using Action = sim::CommandFault::Action;
INSTANTIATE_TEST_SUITE_P(
    Replies, RangeChangeReply,
    ::testing::Values(LostIndexCase{"lost", {"vi", 2, false, Action::Silence, 0, {}}},
                      LostIndexCase{"not_utf8", sim::CommandFault::text("vi", 2, Action::Reply, "0001(002-7A7),\xff\xfe\r\n")},
                      LostIndexCase{"without_cr_lf", sim::CommandFault::text("vi", 2, Action::Reply, "0001(002-7A7),")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bx
