// What the start-up and idle benchmarks run as a child process:
//   startup_bench_probe app [bnthvxdl arguments]   the application itself
//   startup_bench_probe minimal                    a minimal Qt Widgets window
// Each prints "shown <CLOCK_MONOTONIC ns>" when its window is first on screen,
// painted, and then quits, unless BX_PROBE_STAY=1, when it runs on until killed.
// With BX_PROBE_CPU=1, a thread answers every byte read from standard input
// with "cpu <ns>", the process's CPU time (CLOCK_PROCESS_CPUTIME_ID: every
// thread, ended ones too), on standard output. It sleeps in read() between
// questions, so it adds nothing to what it measures but its answers.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <thread>
#include <unistd.h>

#include "desktop/window_app.h"

namespace {

long long monotonicNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && std::strcmp(v, "1") == 0;
}

bool stay() { return envSet("BX_PROBE_STAY"); }

void answerCpuQuestions() {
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

void shown() {
  std::printf("shown %lld\n", monotonicNs());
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

int minimal(int argc, char** argv) {
  QApplication application(argc, argv);
  QLabel label(QStringLiteral("Hello"));
  label.resize(760, 520);
  label.winId();
  Exposed probe;
  label.windowHandle()->installEventFilter(&probe);
  label.show();
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (envSet("BX_PROBE_CPU")) answerCpuQuestions();
  if (argc >= 2 && std::strcmp(argv[1], "minimal") == 0) return minimal(argc - 1, argv + 1);
  if (argc >= 2 && std::strcmp(argv[1], "app") == 0) {
    argv[1] = argv[0];
    return bx::runWindowApp(argc - 1, argv + 1, shown);
  }
  std::fprintf(stderr, "usage: startup_bench_probe app [ARGS] | minimal\n");
  return 2;
}
