#pragma once
// The main loop on Qt: posted tasks are queued invocations on the main
// thread, timers are QTimers. A modal message runs a nested event loop, in
// which Qt would go on firing timers; the window marks each modal run with a
// ModalScope and the timer callbacks are held back while one is open, as the
// watchdog and the driver tick expect.
#include <QObject>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "platform/main_loop.h"

class QTimer;

namespace bx {

class QtMainLoop : public MainLoop {
 public:
  struct Options {
    // Divides every timer interval; tests run the 1-second tick faster.
    double timeScale = 1.0;
    // Carries out exit(status); by default QCoreApplication::exit.
    std::function<void(int)> onExit;
  };

  QtMainLoop();
  explicit QtMainLoop(Options options);
  ~QtMainLoop() override;
  QtMainLoop(const QtMainLoop&) = delete;
  QtMainLoop& operator=(const QtMainLoop&) = delete;

  void post(Task task) override;
  TimerId startTimer(int intervalMs, Task onTick) override;
  void stopTimer(TimerId id) override;
  bool isMainThread() const override;
  void exit(int status) override;

  // The status of the first exit request, if any.
  std::optional<int> exitStatus() const;
  int modalDepth() const { return modalDepth_; }

  class ModalScope {
   public:
    explicit ModalScope(QtMainLoop* loop) : loop_(loop) {
      if (loop_) ++loop_->modalDepth_;
    }
    ~ModalScope() {
      if (loop_) --loop_->modalDepth_;
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

   private:
    QtMainLoop* loop_;
  };

 private:
  Options options_;
  QObject context_;  // lives on the main thread; posted tasks run in its thread
  std::map<TimerId, QTimer*> timers_;
  TimerId nextId_ = 1;
  int modalDepth_ = 0;
  mutable std::mutex exitMutex_;  // exit() may come from any thread
  std::optional<int> exitStatus_;
};

}  // namespace bx
