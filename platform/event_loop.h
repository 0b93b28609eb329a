#pragma once
// A real main loop without a window toolkit, for the command-line front
// end: run() serves posted tasks and timers on the calling thread until
// exit() is called.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/main_loop.h"

namespace bx {

class EventLoop : public MainLoop {
 public:
  EventLoop();

  void post(Task task) override;
  TimerId startTimer(int intervalMs, Task onTick) override;
  void stopTimer(TimerId id) override;
  bool isMainThread() const override;
  void exit(int status) override;

  // Returns the exit status.
  int run();

 private:
  using Clock = std::chrono::steady_clock;
  struct Timer {
    std::chrono::milliseconds interval;
    Clock::time_point due;
    Task onTick;
  };
  std::thread::id mainThread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  std::map<TimerId, Timer> timers_;  // main thread only
  TimerId nextId_ = 1;
  std::optional<int> exitStatus_;
};

}  // namespace bx
