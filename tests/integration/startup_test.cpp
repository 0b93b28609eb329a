/*
 * Runs the controller's start-up with discovery answered by an in-memory registry, so a test
 * decides when an instrument appears. Each test builds a DiscoveryRig, calls viewDidLoad and then
 * viewDidAppear, and runs the manual loop until a condition holds. An instrument registered before
 * those calls ends the application with status 1, while one registered after the first check is
 * opened and identified.
 */
#include <gtest/gtest.h>

#include "link/simulated_registry.h"
#include "support/link_harness.h"

namespace bx {
namespace {

// The controller with discovery over an in-memory registry.
struct DiscoveryRig {
  // Members are constructed in declaration order, so the loop declared above the registry already
  // exists when it is passed here.
  DiscoveryRig() : registry(loop) {
    ControllerOptions options;
    options.registry = &registry;
    options.discoveryPauseMs = 0;
    options.today = [] { return test::kTestToday; };
    // The lambda keeps the rig's address, as options.registry keeps its member's, so a rig has to
    // stay where it was built.
    options.downloadsFolder = [this] { return downloads.path(); };
    controller = std::make_unique<ViewController>(window, loop, options);
  }
  test::TempDir downloads;
  ManualLoop loop;
  RecordingWindow window;
  SimulatedRegistry registry;
  // Declared last and so destroyed first, while the window, loop and registry it was given still
  // exist.
  std::unique_ptr<ViewController> controller;
};

bool settle(ManualLoop& loop, const std::function<bool()>& pred) { return loop.runUntil(pred, 5000, 20, 20); }

TEST(StartUp, AnInstrumentAttachedBeforeStartUpEndsTheApplication) {
  DiscoveryRig rig;
  rig.registry.plugInstrument("/dev/ttyACM-not-opened");
  rig.controller->viewDidLoad();
  rig.controller->viewDidAppear();
  ASSERT_TRUE(settle(rig.loop, [&] { return rig.loop.exitStatus().has_value(); }));
  EXPECT_EQ(*rig.loop.exitStatus(), 1);
  EXPECT_EQ(rig.window.messages, std::vector<std::string>{"benthovox_already_exist"});
  EXPECT_EQ(rig.controller->port().serialFileDescriptor(), -1);  // counted, never opened
}

TEST(StartUp, WithNothingAttachedTheWindowShowsThePowerOnState) {
  DiscoveryRig rig;
  rig.controller->viewDidLoad();
  rig.controller->viewDidAppear();
  ASSERT_TRUE(settle(rig.loop, [&] { return !rig.controller->initialRunning.load(); }));
  rig.loop.advance(100);
  EXPECT_FALSE(rig.loop.exitStatus().has_value());
  RecordingWindow& w = rig.window;
  EXPECT_FALSE(w.pictureBox_set_benthovox2().isHidden());
  EXPECT_FALSE(w.label_poweron_message().isHidden());
  EXPECT_FALSE(w.label_com_number().isHidden());
  EXPECT_EQ(w.comboBox_index_search_range().numberOfItems(), 6);
  EXPECT_EQ(w.comboBox_index_search_range().indexOfSelectedItem(), 0);
  // A braced list in a range-for needs one element type, hence the cast of each pointer to
  // Control*.
  for (Control* hidden : {static_cast<Control*>(&w.tableView_voice_index()), static_cast<Control*>(&w.tableView_log_index()),
                          static_cast<Control*>(&w.label_recorded_voice()), static_cast<Control*>(&w.label_dive_log()),
                          static_cast<Control*>(&w.button_download_voice()), static_cast<Control*>(&w.button_download_log()),
                          static_cast<Control*>(&w.progressBar_cdc())}) {
    EXPECT_TRUE(hidden->isHidden());
  }
  EXPECT_FALSE(w.button_reconnect().isEnabled());
  EXPECT_TRUE(rig.controller->windowShouldClose());
}

TEST(StartUp, AnInstrumentPluggedInLaterIsIdentified) {
  // Declared before the rig, so it outlives the controller that opens its pty.
  sim::Instrument instrument(test::testInstrumentConfig());
  std::string error;
  ASSERT_TRUE(instrument.start(error)) << error;
  DiscoveryRig rig;
  rig.controller->viewDidLoad();
  rig.controller->viewDidAppear();
  ASSERT_TRUE(settle(rig.loop, [&] { return !rig.controller->initialRunning.load(); }));
  rig.loop.advance(100);  // the window has appeared and made its check
  // Plugged in before the check, it would count as already attached and end the application, as in
  // the first test.
  rig.registry.plugInstrument(instrument.slavePath());
  ASSERT_TRUE(settle(rig.loop, [&] { return rig.controller->port().readThreadRunning(); }));
  EXPECT_EQ(rig.controller->deviceExist.load(), 1);
  ASSERT_TRUE(rig.loop.runUntil([&] { return rig.controller->engine().status() == CONNECTED_IDLE; },
                                60000, 1000, 50));
  EXPECT_EQ(rig.window.label_type().text(), "BX340");
  EXPECT_FALSE(rig.loop.exitStatus().has_value());
}

}  // namespace
}  // namespace bx
