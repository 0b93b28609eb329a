/*
 * Drives a real controller against the simulated instrument on two clocks. The harness moves
 * virtual time in tick() and watchdogTicks(), while eventually() spends real time letting the
 * receive thread post work to the loop. Each of them drains the loop before it returns or tests a
 * predicate. connect() needs its order: load(), plugIn(), then ticks.
 */
#include "support/link_harness.h"

#include "platform/disk_jobs.h"

#include <chrono>
#include <thread>

namespace bx::test {

sim::Config testInstrumentConfig() {
  sim::Config config = sim::Config::forDate(sim::Date{kTestToday.year, kTestToday.month, kTestToday.day});
  config.bytesPerSecond = 0;
  return config;
}

LinkHarness::LinkHarness(sim::Config config, CalendarDay today) : instrument(std::move(config)) {
  std::string error;
  if (!instrument.start(error)) throw std::runtime_error("simulator: " + error);
  ControllerOptions options;
  options.today = [today] { return today; };
  options.downloadsFolder = [this] { return downloads.path(); };
  options.downloadEnded = [this](const Outcome& outcome) { outcomes.push_back(outcome); };
  options.batchEnded = [this](const BatchReport& report) { batches.push_back(report); };
  options.linkClosed = [this] { ++linkClosedCount; };
  controller = std::make_unique<ViewController>(window, loop, options);
}

LinkHarness::~LinkHarness() {
  // Destroyed before the instrument stops, so that no controller is still using the pty while the
  // simulator shuts down.
  controller.reset();
  instrument.stop();
}

void LinkHarness::load() { controller->viewDidLoad(); }

bool LinkHarness::plugIn() {
  controller->deviceExist.fetch_add(1);
  // An empty string means the port opened. Its receive thread must also be running, since that
  // thread posts the replies.
  if (!controller->openSerialPort(instrument.slavePath(), 9600).empty()) return false;
  return eventually([this] { return controller->port().readThreadRunning(); });
}

bool LinkHarness::connect() {
  load();
  if (!plugIn()) return false;
  return tickUntil([this] { return atRest(); }, 40);
}

void LinkHarness::unplug() {
  instrument.hangUp();
  controller->deviceExist.fetch_sub(1);
  eventually([this] { return !controller->port().readThreadRunning(); });
}

bool LinkHarness::eventually(const std::function<bool()>& pred, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Drained before the test, so pred sees the effect of tasks already posted, and is tested at
    // least once even with a zero timeout.
    loop.drain();
    if (pred()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    loop.waitForPosted(5);
  }
}

void LinkHarness::tick() {
  // Taken before time advances, so that a command sent by the advance shows as a difference. With
  // 4 commands before, the wait is for a fifth; if none comes within 20 ms, the longer wait is
  // skipped.
  const size_t before = instrument.commandCount();
  loop.advance(1000);
  // A command sent by the tick is answered within milliseconds; wait until
  // the receive thread has posted its work or a little time has passed.
  if (instrument.commandCount() != before || instrument.waitForCommandCount(before + 1, 20)) {
    loop.waitForPosted(200);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  loop.drain();
}

bool LinkHarness::tickUntil(const std::function<bool()>& pred, int maxTicks) {
  for (int i = 0; i < maxTicks; ++i) {
    // Tested before each tick, so no further virtual second passes once pred holds.
    if (eventually(pred, 50)) return true;
    tick();
  }
  return eventually(pred, 200);
}

void LinkHarness::watchdogTicks(int count) {
  for (int i = 0; i < count; ++i) {
    loop.advance(100);
    // A tick that finished a clip handed its WAV to the disk thread:
    // its result is what the next step of the main loop would run.
    WaitForDiskJobs();
    loop.drain();
  }
}

bool LinkHarness::atRest() {
  return controller->linkAtRest() && window.button_reconnect().isEnabled();
}

int LinkHarness::commandCount(const std::string& command) const {
  if (command == "vx") return static_cast<int>(instrument.ackCount());  // counted, not traced
  int n = 0;
  for (const auto& c : instrument.commands()) n += c == command;
  return n;
}

}  // namespace bx::test
