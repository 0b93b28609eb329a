/*
 * Runs posted tasks and timers on virtual time that moves only inside advance(). post() puts a
 * task in a locked queue and wakes waitForPosted(); drain() empties the queue on the thread that
 * calls it. The timers and the clock have no lock, so they belong to one thread.
 */
#include "platform/manual_loop.h"

#include <chrono>

namespace bx {

ManualLoop::ManualLoop() : mainThread_(std::this_thread::get_id()) {}

void ManualLoop::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  posted_.notify_all();
}

MainLoop::TimerId ManualLoop::startTimer(int intervalMs, Task onTick) {
  const TimerId id = nextId_++;
  timers_[id] = Timer{intervalMs, now_ + intervalMs, std::move(onTick)};
  return id;
}

void ManualLoop::stopTimer(TimerId id) { timers_.erase(id); }

bool ManualLoop::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

void ManualLoop::exit(int status) {
  if (!exitStatus_) exitStatus_ = status;
}

void ManualLoop::drain() {
  // Each task runs with the mutex released, so it can post more without deadlock.
  for (;;) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void ManualLoop::advance(long long ms) {
  const long long end = now_ + ms;
  drain();
  for (;;) {
    TimerId next = 0;
    long long due = end + 1;
    // Ties go to the lowest id, as the map is ordered and the test is strict. A 100 ms timer
    // started at 0 fires at 100 and 200 within advance(250), which ends at 250 with 300 due next.
    for (const auto& [id, timer] : timers_) {
      if (timer.due < due) {
        due = timer.due;
        next = id;
      }
    }
    if (next == 0 || due > end) break;
    now_ = due;
    auto& timer = timers_[next];
    timer.due += timer.interval;
    Task tick = timer.onTick;  // the tick may stop its own timer
    tick();
    drain();
  }
  now_ = end;
}

bool ManualLoop::waitForPosted(int timeoutMs) {
  std::unique_lock lock(mutex_);
  return posted_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !tasks_.empty(); });
}

bool ManualLoop::runUntil(const std::function<bool()>& pred, long long maxMs, long long stepMs, int realWaitMs) {
  drain();
  long long spent = 0;
  while (!pred()) {
    // The last step may pass the limit: a maxMs of 250 in steps of 100 gives up at 300.
    if (spent >= maxMs) return false;
    waitForPosted(realWaitMs);
    drain();
    if (pred()) break;
    advance(stepMs);
    spent += stepMs;
  }
  return true;
}

}  // namespace bx
