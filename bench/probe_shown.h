#pragma once
// The window probes' common part: "shown <CLOCK_MONOTONIC ns> <width>
// <height>" on standard output once a window is first on screen and
// painted, and the minimal Qt Widgets window the start-up and idle
// benchmarks measure ours against. The minimal window takes the size given
// in BX_PROBE_WINDOW_SIZE ("760x700"): what a window costs to show grows
// with its area, so the start-up benchmark gives it the size ours showed.
// Header-only: the minimal window is also a program of its own, linked with
// Qt Widgets alone.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <unistd.h>

namespace probe {

inline long long monotonicNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

inline bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && std::strcmp(v, "1") == 0;
}

inline bool stay() { return envSet("BX_PROBE_STAY"); }

inline void answerCpuQuestions() {
  std::thread([] {
    char question = 0;
    while (::read(STDIN_FILENO, &question, 1) == 1) {
      timespec ts{};
      ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
      std::printf("cpu %lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
      std::fflush(stdout);
    }
  }).detach();
}

inline void shown() {
  const long long now = monotonicNs();
  QSize size;
  for (const QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->isVisible()) {
      size = window->size();
      break;
    }
  }
  std::printf("shown %lld %d %d\n", now, size.width(), size.height());
  std::fflush(stdout);
  if (!stay()) QCoreApplication::exit(0);
}

class Exposed : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!done_ && event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      done_ = true;
      // The expose paints the window; the callback comes after that.
      QTimer::singleShot(0, this, shown);
    }
    return false;
  }

 private:
  bool done_ = false;
};

inline int minimal(int argc, char** argv) {
  QApplication application(argc, argv);
  QLabel label(QStringLiteral("Hello"));
  int width = 760, height = 520;
  if (const char* size = std::getenv("BX_PROBE_WINDOW_SIZE")) (void)std::sscanf(size, "%dx%d", &width, &height);
  label.resize(width, height);
  label.winId();
  Exposed probe;
  label.windowHandle()->installEventFilter(&probe);
  label.show();
  return QApplication::exec();
}

}  // namespace probe
