#include <gtest/gtest.h>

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
  const int before = h.state().g_index_search_date.load();
  h.window.comboBox_index_search_range().selectItem(1);
  h.controller->comboBoxSelectionDidChange();
  EXPECT_NE(h.state().g_index_search_date.load(), before);
  EXPECT_EQ(h.state().g_index_search_date.load(), 20260918);  // three months before the test's today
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
  h.controller->sendClosingDetail();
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
