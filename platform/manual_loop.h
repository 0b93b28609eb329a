#pragma once
// A main loop with virtual time for tests. The thread that built it is the
// main thread. Tasks posted from any thread queue up until drain() or
// advance() runs them; advance(ms) moves the clock, firing every timer that
// comes due in order, and drains posted tasks before and after each firing.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/main_loop.h"

namespace bx {

class ManualLoop : public MainLoop {
 public:
  ManualLoop();

  void post(Task task) override;
  TimerId startTimer(int intervalMs, Task onTick) override;
  void stopTimer(TimerId id) override;
  bool isMainThread() const override;
  void exit(int status) override;

  // Runs posted tasks (including those they post) until the queue is empty.
  void drain();
  // Advances virtual time by ms, firing due timers in time order.
  void advance(long long ms);
  // Waits (real time, up to timeoutMs) until a task is posted; returns
  // whether one is queued. Lets a test wait for the receive thread without
  // sleeping blindly.
  bool waitForPosted(int timeoutMs);
  // Drains and advances in steps of stepMs until pred() holds or maxMs of
  // virtual time has passed; between steps waits up to realWaitMs for tasks
  // from other threads. Returns pred().
  bool runUntil(const std::function<bool()>& pred, long long maxMs, long long stepMs = 100, int realWaitMs = 200);

  long long now() const { return now_; }
  std::optional<int> exitStatus() const { return exitStatus_; }
  size_t timerCount() const { return timers_.size(); }
  bool isTimerRunning(TimerId id) const { return timers_.count(id) != 0; }

 private:
  struct Timer {
    int interval;
    long long due;
    Task onTick;
  };
  std::thread::id mainThread_;
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Task> tasks_;
  std::map<TimerId, Timer> timers_;
  TimerId nextId_ = 1;
  long long now_ = 0;
  std::optional<int> exitStatus_;
};

}  // namespace bx
