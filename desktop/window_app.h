#pragma once
// The window application put together: main loop, window, shell, the
// controller and where the instrument comes from (the host's USB registry,
// or the in-memory one with the built-in simulator or a given serial node).
// The executable and the window tests build the same object.
#include <memory>
#include <optional>
#include <string>

#include "app/shared_options.h"
#include "app/view_controller.h"
#include "desktop/dive_view_controller.h"
#include "desktop/logbook_view.h"
#include "desktop/qt_main_loop.h"
#include "desktop/qt_shell.h"
#include "desktop/qt_window.h"

namespace bx {

namespace sim {
class Instrument;
}
class SimulatedPlug;
class PortPathWatch;
class BackgroundStagingSweep;

// The window takes the shared options only.
std::string windowUsage();

// Whether a window can be shown: false with the reason when no display is
// named and no Qt platform is chosen instead. Reads the environment only.
bool displayNamed(std::string& reason);

class WindowApp {
 public:
  struct Options {
    // The built-in simulator (--simulate) or a serial node (--port), plugged
    // in through the in-memory registry once the window is up. With
    // neither, the host's USB registry is watched.
    std::unique_ptr<sim::Instrument> simulator;
    std::optional<std::string> port;
    // Delay after viewDidAppear; negative: not plugged in by itself.
    int plugDelayMs = 300;
    QtMainLoop::Options loop;
    // registry and setIsProcessing are filled in here.
    ControllerOptions controller;
    // simulation is filled in here.
    QtShell::Options shell;
    // The dive view's player and export dialog; the real ones when empty.
    DiveViewController::Options diveView;
    // Sweeps the staging files a killed run left, off the main thread once
    // the window is shown (the executable does; the tests use their own
    // folders).
    bool sweepStagingFiles = false;
  };

  explicit WindowApp(Options options);
  ~WindowApp();
  WindowApp(const WindowApp&) = delete;
  WindowApp& operator=(const WindowApp&) = delete;

  // Loads and shows the window. nullopt when it runs on; else the status
  // to end with at once (the data folders could not be made).
  std::optional<int> launch();
  // True once viewDidAppear has run.
  bool appeared() const { return appeared_; }

  QtMainLoop& loop() { return loop_; }
  QtWindow& window() { return window_; }
  QtShell& shell() { return *shell_; }
  ViewController& controller() { return *controller_; }
  // Built once the window is first on screen, or here when asked before.
  DiveViewController& diveView();
  LogbookView& logbook();
  bool viewsBuilt() const { return diveView_ != nullptr; }
  // The simulated instrument's plug, when there is one.
  SimulatedPlug* simulation() { return simulation_.get(); }

 private:
  void plugWhenScanned();
  void buildViews();

  Options options_;
  QtMainLoop loop_;
  QtWindow window_;
  std::unique_ptr<SimulatedPlug> simulation_;
  std::unique_ptr<UsbRegistry> hostRegistry_;
  std::unique_ptr<QtShell> shell_;
  std::unique_ptr<ViewController> controller_;
  std::unique_ptr<DiveViewController> diveView_;
  std::unique_ptr<LogbookView> logbook_;  // the saved files, beside the instrument's page
  QWidget* logbookPage_ = nullptr;         // the logbook's tab page, the window's
  std::unique_ptr<PortPathWatch> portWatch_;  // --port only
  // Files a killed run left wait this long after the first paint.
  static constexpr int kSweepAfterShownMs = 500;
  std::unique_ptr<BackgroundStagingSweep> sweep_;
  bool appeared_ = false;
};

// The executable: parses the arguments and runs the application. whenShown,
// if given, runs once the window is first on screen (the start-up benchmark).
int runWindowApp(int argc, char** argv, std::function<void()> whenShown = {});

}  // namespace bx
