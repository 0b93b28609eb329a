#pragma once
// What the controller needs of the main (user interface) thread: posted tasks
// run there in posting order, repeating timers fire there, and a request to
// end the application with a status.
//
// Timers must not fire while a modal message is open: the watchdog and the
// driver tick rely on it, as they would on a desktop whose timers run only in
// the event loop's default mode.
#include <functional>

namespace bx {

class MainLoop {
 public:
  using Task = std::function<void()>;
  using TimerId = int;

  virtual ~MainLoop() = default;
  // Thread-safe; the task runs later on the main thread.
  virtual void post(Task task) = 0;
  // Main thread only. A repeating timer; the id is never 0.
  virtual TimerId startTimer(int intervalMs, Task onTick) = 0;
  virtual void stopTimer(TimerId id) = 0;
  virtual bool isMainThread() const = 0;
  // Ends the application once control returns to the loop.
  virtual void exit(int status) = 0;
};

}  // namespace bx
