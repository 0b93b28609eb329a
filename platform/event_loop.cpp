/*
 * Runs posted tasks and due timers one after another on the thread that calls run(). The mutex
 * guards the task queue and the exit status, so post() and exit() may come from other threads; the
 * timers have no lock and belong to the loop's thread. Tasks go first: timers are looked at only
 * in a pass that found the queue empty.
 */
#include "platform/event_loop.h"

namespace bx {

EventLoop::EventLoop() : mainThread_(std::this_thread::get_id()) {}

void EventLoop::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
}

MainLoop::TimerId EventLoop::startTimer(int intervalMs, Task onTick) {
  const TimerId id = nextId_++;
  const auto interval = std::chrono::milliseconds(intervalMs);
  timers_[id] = Timer{interval, Clock::now() + interval, std::move(onTick)};
  return id;
}

void EventLoop::stopTimer(TimerId id) { timers_.erase(id); }

bool EventLoop::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

void EventLoop::exit(int status) {
  {
    std::lock_guard lock(mutex_);
    // The first status wins; later calls change nothing.
    if (!exitStatus_) exitStatus_ = status;
  }
  wake_.notify_all();
}

int EventLoop::run() {
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      // Checked before the queue, so tasks still waiting at exit are not run.
      if (exitStatus_) return *exitStatus_;
      if (tasks_.empty()) {
        auto next = Clock::time_point::max();
        for (const auto& [id, timer] : timers_) next = std::min(next, timer.due);
        if (next == Clock::time_point::max()) {
          wake_.wait(lock, [&] { return !tasks_.empty() || exitStatus_; });
        } else {
          wake_.wait_until(lock, next, [&] { return !tasks_.empty() || exitStatus_; });
        }
        if (exitStatus_) return *exitStatus_;
      }
      if (!tasks_.empty()) {
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
    }
    if (task) {
      // Runs with the mutex released, so the task may itself call post() or exit().
      task();
      continue;
    }
    const auto now = Clock::now();
    for (auto it = timers_.begin(); it != timers_.end();) {
      const TimerId id = it->first;
      if (it->second.due <= now) {
        // Skip missed ticks rather than firing them in a burst.
        it->second.due = std::max(it->second.due + it->second.interval, now);
        // A copy, because the tick may stop its own timer and so destroy the stored function while
        // it runs.
        Task tick = it->second.onTick;
        tick();
        it = timers_.upper_bound(id);  // the tick may have changed the timers
      } else {
        ++it;
      }
    }
  }
}

}  // namespace bx
