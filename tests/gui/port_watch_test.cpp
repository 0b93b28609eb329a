// --port: the window opens the node it was given, and when that node goes
// away and comes back (a simulator started again on the same path), it
// identifies the instrument there again without a restart.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableView>
#include <filesystem>

#include "fake_clip_player.h"
#include "desktop/simulation.h"
#include "gui_harness.h"

namespace bx::gui {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<sim::Instrument> started() {
  auto instrument = std::make_unique<sim::Instrument>(AppHarness::unlimited());
  std::string error;
  EXPECT_TRUE(instrument->start(error)) << error;
  return instrument;
}

TEST(PortWatch, a_node_removed_and_made_again_is_identified_again) {
  test::TempDir dir;
  const std::string node = dir.file("instrument");
  auto first = started();
  fs::create_symlink(first->slavePath(), node);

  ModalAnswerer answerer;
  WindowApp::Options options;
  options.port = node;
  options.plugDelayMs = 0;
  options.loop.timeScale = AppHarness::kTimeScale;
  options.loop.onExit = [](int) {};
  options.shell.terminate = [](int) {};
  options.controller.discoveryPauseMs = 20;
  options.controller.downloadsFolder = [&dir] { return dir.path(); };
  options.diveView.player = std::make_unique<FakeClipPlayer>();
  WindowApp app(std::move(options));
  ASSERT_FALSE(app.launch());
  const auto identified = [&app] {
    return waitFor([&] {
      return app.controller().engine().status() == CONNECTED_IDLE &&
             control<QTableView>(app.window(), "view_log_index")->isVisible();
    });
  };
  ASSERT_TRUE(identified());

  // The simulator goes, and its node with it.
  first->hangUp();
  fs::remove(node);
  ASSERT_TRUE(waitFor([&] { return app.controller().engine().status() == SERIAL_DISCONNECTED; }));
  ASSERT_TRUE(waitFor([&] { return !app.simulation()->plugged(); }));

  // A new one on the same path.
  auto second = started();
  fs::create_symlink(second->slavePath(), node);
  ASSERT_TRUE(identified());
  EXPECT_EQ(app.window().label_type().text(), "BX340");
}

}  // namespace
}  // namespace bx::gui
