#pragma once
// The real controller with a recording window and virtual time, talking
// over a real pty to the simulated instrument. Ticks are virtual; between
// them the harness waits (real time, briefly) for the receive thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/view_controller.h"
#include "fake/recording_window.h"
#include "platform/manual_loop.h"
#include "sim/instrument.h"
#include "support/test_env.h"

namespace bx::test {

// Simulator content dated relative to a fixed day, unthrottled.
sim::Config testInstrumentConfig();
inline constexpr CalendarDay kTestToday{2026, 12, 18};

class LinkHarness {
 public:
  explicit LinkHarness(sim::Config config = testInstrumentConfig(), CalendarDay today = kTestToday);
  ~LinkHarness();

  // viewDidLoad with Downloads in a temporary folder.
  void load();
  // An instrument plugged in just after start-up: counted, its port opened.
  bool plugIn();
  // load, plugIn, and ticks until identified and both lists are read.
  bool connect();
  // The instrument pulled: its pty hangs up and discovery would count it gone.
  void unplug();

  // Waits in real time (draining posted tasks) until pred holds.
  bool eventually(const std::function<bool()>& pred, int timeoutMs = 5000);
  // One driver tick (1 s of virtual time), then a short wait for the replies.
  void tick();
  // Ticks until pred holds, at most maxTicks.
  bool tickUntil(const std::function<bool()>& pred, int maxTicks = 30);
  // Watchdog ticks (0.1 s each), without waiting on the receive thread.
  void watchdogTicks(int count);

  // The link is at rest: idle, no index load, no transfer, no reply pending.
  bool atRest();
  std::vector<std::string> commands() const { return instrument.commands(); }
  int commandCount(const std::string& command) const;
  LinkEngine& engine() { return controller->engine(); }
  // The clip in flight: bytes counted by the receive thread, and its size.
  int64_t clipBytesReceived() { return engine().clip().bytesReceived(); }
  int64_t clipBytesExpected() { return engine().clip().bytesExpected(); }
  std::string voiceFolder() const { return downloads.path() + "/Bnthvxdl/voice"; }
  std::string logFolder() const { return downloads.path() + "/Bnthvxdl/log"; }

  LogCapture logs;
  TempDir downloads;
  ManualLoop loop;
  RecordingWindow window;
  sim::Instrument instrument;
  std::vector<Outcome> outcomes;
  std::vector<BatchReport> batches;  // every batch that ended
  int linkClosedCount = 0;  // the controller's "link closed" notifications
  std::unique_ptr<ViewController> controller;
};

}  // namespace bx::test
