#include "desktop/qt_main_loop.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace bx {

QtMainLoop::QtMainLoop() : QtMainLoop(Options{}) {}

QtMainLoop::QtMainLoop(Options options) : options_(std::move(options)) {
  if (!options_.onExit) options_.onExit = [](int status) { QCoreApplication::exit(status); };
  if (!(options_.timeScale > 0)) options_.timeScale = 1.0;
}

QtMainLoop::~QtMainLoop() {
  for (auto& [id, timer] : timers_) delete timer;
}

void QtMainLoop::post(Task task) {
  // Queued invocations on one receiver run in the order they were posted.
  QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
}

MainLoop::TimerId QtMainLoop::startTimer(int intervalMs, Task onTick) {
  const TimerId id = nextId_++;
  auto* timer = new QTimer(&context_);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(std::max(1, static_cast<int>(std::lround(intervalMs / options_.timeScale))));
  QObject::connect(timer, &QTimer::timeout, &context_, [this, onTick = std::move(onTick)] {
    if (modalDepth_ > 0) return;
    onTick();
  });
  timers_[id] = timer;
  timer->start();
  return id;
}

void QtMainLoop::stopTimer(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  QTimer* timer = it->second;
  timers_.erase(it);
  timer->stop();
  // The timer may be stopping itself from its own callback.
  timer->deleteLater();
}

bool QtMainLoop::isMainThread() const { return QThread::currentThread() == context_.thread(); }

std::optional<int> QtMainLoop::exitStatus() const {
  std::lock_guard lock(exitMutex_);
  return exitStatus_;
}

void QtMainLoop::exit(int status) {
  {
    std::lock_guard lock(exitMutex_);
    if (!exitStatus_) exitStatus_ = status;
  }
  // Queued, so that a request made before the event loop runs still ends it.
  QMetaObject::invokeMethod(
      &context_, [this, status] { options_.onExit(status); }, Qt::QueuedConnection);
}

}  // namespace bx
