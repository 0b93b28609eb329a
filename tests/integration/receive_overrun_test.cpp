// A device that keeps sending past a dive log block: the receive loop's
// block count stops at "too long" instead of growing with every byte (it
// would wrap after 2 GiB and could then take a too-long block as complete).
#include <gtest/gtest.h>

#include "support/link_harness.h"

namespace bx {
namespace {

using test::LinkHarness;

TEST(ReceiveOverrun, ABlockCountStopsJustPastTheBlockHoweverMuchFollows) {
  sim::Config config = test::testInstrumentConfig();
  config.dive.extraBytes = 4 * 1024 * 1024;
  LinkHarness h(config);
  h.load();
  ASSERT_TRUE(h.plugIn());
  ASSERT_TRUE(h.tickUntil([&] { return h.logs.containsPrefix("g_dive_log_block overflow:"); }));
  // Until the stream has run dry: then the count has seen every byte.
  int last = -1;
  ASSERT_TRUE(h.eventually(
      [&] {
        const bool quiet = h.engine().diveBlockBytes() == last;
        last = h.engine().diveBlockBytes();
        h.eventually([] { return false; }, 100);
        return quiet;
      },
      15000));
  EXPECT_EQ(h.engine().diveBlockBytes(), ReceiveLoop::kLogBlockSize + 1);
  size_t overflowLines = 0;
  for (const auto& line : h.logs.lines()) overflowLines += line.rfind("g_dive_log_block overflow:", 0) == 0;
  EXPECT_EQ(overflowLines, 1u);
}

}  // namespace
}  // namespace bx
