// The --port node's watch: a node gone and back, or replaced, announces the
// instrument again; it rests (no wakeups) while the link is up and looks
// again once the link is lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/port_path_watch.h"
#include "platform/manual_loop.h"
#include "support/test_env.h"

namespace bx {
namespace {

namespace fs = std::filesystem;

// A link to a node of its own, as a simulator's path names its pty.
bool madeLink(const std::string& target, const std::string& link) {
  test::writeFile(target, "");
  fs::create_symlink(target, link);
  return true;
}

struct WatchRig {
  test::TempDir dir;
  std::string node = dir.file("instrument");
  bool made = madeLink(dir.file("a"), node);  // there before the watch starts
  ManualLoop loop;
  std::vector<std::string> events;
  bool linkUp = false;
  PortPathWatch watch{loop, node, [this] { events.push_back("gone"); }, [this] { events.push_back("back"); },
                      [this] { return linkUp; }};
};

TEST(PortPathWatch, ANodeGoneAndBackOrReplacedIsAnnouncedAgain) {
  WatchRig rig;
  fs::remove(rig.node);
  rig.loop.advance(PortPathWatch::kCheckMs);
  madeLink(rig.dir.file("b"), rig.node);
  rig.loop.advance(PortPathWatch::kCheckMs);
  EXPECT_EQ(rig.events, (std::vector<std::string>{"gone", "back"}));
  // Replaced between two looks.
  fs::remove(rig.node);
  madeLink(rig.dir.file("c"), rig.node);
  rig.loop.advance(PortPathWatch::kCheckMs);
  EXPECT_EQ(rig.events, (std::vector<std::string>{"gone", "back", "gone", "back"}));
  // One that stays is left alone.
  rig.loop.advance(10 * PortPathWatch::kCheckMs);
  EXPECT_EQ(rig.events.size(), 4u);
}

TEST(PortPathWatch, RestsWhileTheLinkIsUpAndLooksAgainOnceItIsLost) {
  WatchRig rig;
  rig.linkUp = true;
  rig.loop.advance(PortPathWatch::kCheckMs);
  EXPECT_TRUE(rig.watch.resting());
  EXPECT_EQ(rig.loop.timerCount(), 0u);
  // Replaced while resting: seen at the first look after the loss.
  fs::remove(rig.node);
  madeLink(rig.dir.file("b"), rig.node);
  rig.linkUp = false;
  rig.watch.linkLost();
  EXPECT_EQ(rig.events, (std::vector<std::string>{"gone", "back"}));
  EXPECT_FALSE(rig.watch.resting());
  fs::remove(rig.node);
  rig.loop.advance(PortPathWatch::kCheckMs);
  EXPECT_EQ(rig.events, (std::vector<std::string>{"gone", "back", "gone"}));
}

}  // namespace
}  // namespace bx
