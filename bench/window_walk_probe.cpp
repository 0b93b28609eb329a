// The window while the dive list fills at the instrument's pace: the real
// window application (bnthvxdl --port, offscreen) on a simulator in this
// process that sends at the given rate (1.2 MB/s is USB full speed as the
// instrument uses it) and holds DIVES dives. Once the first lists are in,
// the range goes to 5 years, which lists them all; from then until the
// range box is on again this measures the main thread's CPU time (the
// window's own work: the receive thread and the simulator are not in it)
// and the gaps between the ticks of a 1 ms timer (a frame late). Prints
//   walk <seconds> main_cpu <seconds> rows <n> longest_ms <ms> over16 <count>
// Exit status 0, or 1 with the reason on stderr. Run the CLI's walk beside
// it for the same content: bx340-sim --rate 1200000 --dives N and
// bnthvxdl-cli --port PTY --range 5 --list-only, under /usr/bin/time.
//
// Usage: window_walk_probe [DIVES [BYTES_PER_SECOND]]   (10000, 1200000)
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <time.h>

#include <algorithm>
#include <map>
#include <memory>

#include "bench/bench_support.h"
#include "bench/window_probe.h"
#include "sim/instrument.h"

namespace {

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

int rowsOf(const QTableView* view) { return view && view->model() ? view->model()->rowCount() : 0; }

// Counts the paints of each widget during the walk (BX_WALK_PAINTS=1).
class PaintCount : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && counting)
      ++counts[watched->objectName().isEmpty() ? QString::fromLatin1(watched->metaObject()->className()) +
                                                     QLatin1Char('<') + watched->parent()->objectName()
                                               : watched->objectName()];
    return false;
  }
  bool counting = false;
  std::map<QString, int> counts;
};

class Walk {
 public:
  Walk() {
    if (std::getenv("BX_WALK_PAINTS")) qApp->installEventFilter(&paints_);
    tick_.setTimerType(Qt::PreciseTimer);
    tick_.setInterval(1);
    QObject::connect(&tick_, &QTimer::timeout, [this] { check(); });
    tick_.start();
  }

 private:
  void check() {
    const double now = bench::monotonicSeconds();
    if (now - started_ > 600) return fail("the walk took over 10 minutes");
    // Found once: a search of the widget tree every millisecond would be
    // the probe's work counted as the window's.
    if (!range_) range_ = bench::findWidget<QComboBox>("comboBox_index_search_range");
    if (!dives_) dives_ = bench::findWidget<QTableView>("view_log_index");
    QComboBox* range = range_;
    if (!range || !dives_) return;
    if (!walking_) {
      if (!range->isEnabled() || rowsOf(dives_) == 0) return;
      walking_ = true;
      walkStart_ = now;
      cpuStart_ = threadCpuSeconds();
      last_ = now;
      range->setCurrentIndex(range->count() - 1);  // as the user picks "5 years"
      paints_.counting = true;
      return;
    }
    const double gapMs = (now - last_) * 1000;
    last_ = now;
    longestMs_ = std::max(longestMs_, gapMs);
    if (gapMs > 16) ++over16_;
    if (!range->isEnabled() || now - walkStart_ < 0.5) return;
    tick_.stop();
    std::printf("walk %.3f main_cpu %.3f rows %d longest_ms %.1f over16 %d\n", now - walkStart_,
                threadCpuSeconds() - cpuStart_, rowsOf(dives_), longestMs_, over16_);
    for (const auto& [name, count] : paints_.counts)
      if (count > 10) std::printf("paints %s %d\n", name.toUtf8().constData(), count);
    std::fflush(stdout);
    QCoreApplication::exit(0);
  }
  void fail(const char* why) {
    tick_.stop();
    std::fprintf(stderr, "window_walk_probe: %s\n", why);
    QCoreApplication::exit(1);
  }

  PaintCount paints_;
  QPointer<QComboBox> range_;
  QPointer<QTableView> dives_;
  QTimer tick_;
  double started_ = bench::monotonicSeconds();
  bool walking_ = false;
  double walkStart_ = 0, cpuStart_ = 0, last_ = 0, longestMs_ = 0;
  int over16_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int dives = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int rate = argc > 2 ? std::atoi(argv[2]) : 1200000;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const bench::TempFolder folder("bx-walk-probe", std::getenv("BX_BENCH_DIR"));
  if (!folder.ok()) return 1;
  ::setenv("XDG_DOWNLOAD_DIR", folder.path().c_str(), 1);

  bx::sim::Config config;
  config.bytesPerSecond = rate;
  config.dives = bx::sim::generateDives(config.referenceDate, dives);
  bx::sim::Instrument instrument(config);
  std::string error;
  if (!instrument.start(error)) {
    std::fprintf(stderr, "window_walk_probe: simulator: %s\n", error.c_str());
    return 1;
  }
  return bench::runWindowOnPort<Walk>(argv[0], instrument.slavePath(), [] { return std::make_unique<Walk>(); });
}
