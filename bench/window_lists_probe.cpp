// What plugin_lists_bench runs for the window: the real window application
// (bnthvxdl --port, offscreen) on an unthrottled simulator in this process,
// from the moment the application opens the instrument's node (inotify on
// the node: the plug-in as the application meets it) to both lists shown:
// the search range box switched back on, which the automatic index load
// does last, after both lists are filled. The search range is set to its
// widest (5 years) as soon as the window is shown, before identification
// ends. Prints one line
//   lists <seconds> <paced seconds> <rows> <dive rows>
// where the paced part is the wait for the first driver tick after the open
// (the tick runs from start-up, so its phase is arbitrary) and the six
// ticks that follow it. Exit status 0, or 1 with the reason on stderr.
//
// Usage: window_lists_probe DIVES   (0: the simulator's default content)
#include <QAbstractItemView>
#include <QComboBox>
#include <QTableView>
#include <QTimer>

#include <cmath>
#include <memory>

#include "bench/bench_support.h"
#include "bench/window_probe.h"
#include "sim/instrument.h"

namespace {

constexpr double kTickSeconds = 1.0;
constexpr int kTicksAfterKind = 6;

int rowsOf(const char* table) {
  auto* view = bench::findWidget<QTableView>(table);
  return view && view->model() ? view->model()->rowCount() : 0;
}

class Watcher {
 public:
  Watcher(bench::FileWatch& opens, bench::SimTrace& trace) : opens_(opens), trace_(trace) {
    poll_.setTimerType(Qt::PreciseTimer);
    poll_.setInterval(1);
    QObject::connect(&poll_, &QTimer::timeout, [this] { check(); });
    poll_.start();
    if (auto* range = bench::findWidget<QComboBox>("comboBox_index_search_range")) range->setCurrentIndex(5);
  }

 private:
  void check() {
    const double now = bench::monotonicSeconds();
    if (now - started_ > 60) return fail("no lists after 60 s");
    auto* range = bench::findWidget<QComboBox>("comboBox_index_search_range");
    if (!range) return;
    if (!opened_) {
      // The first tick after the open switches the box off.
      opened_ = opens_.arrival(0, 0, openedAt_) && !range->isEnabled();
      return;
    }
    if (!range->isEnabled()) return;
    poll_.stop();
    size_t cursor = 0;
    const auto kind = trace_.next(cursor, {"< #kind"}, 1);
    if (!kind) return fail("the instrument saw no #kind");
    const double paced = std::fmod(kind->at - openedAt_, kTickSeconds) + kTicksAfterKind * kTickSeconds;
    std::printf("lists %.6f %.6f %d %d\n", now - openedAt_, paced, rowsOf("view_voice_index") + rowsOf("view_log_index"),
                rowsOf("view_log_index"));
    std::fflush(stdout);
    QCoreApplication::exit(0);
  }
  void fail(const char* why) {
    poll_.stop();
    std::fprintf(stderr, "window_lists_probe: %s\n", why);
    QCoreApplication::exit(1);
  }

  bench::FileWatch& opens_;
  bench::SimTrace& trace_;
  QTimer poll_;
  double started_ = bench::monotonicSeconds();
  bool opened_ = false;
  double openedAt_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int dives = argc > 1 ? std::atoi(argv[1]) : 0;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const bench::TempFolder folder("bx-lists-probe", std::getenv("BX_BENCH_DIR"));
  if (!folder.ok()) return 1;
  ::setenv("XDG_DOWNLOAD_DIR", folder.path().c_str(), 1);

  bx::sim::Config config;
  config.bytesPerSecond = 0;
  if (dives > 0) config.dives = bx::sim::generateDives(config.referenceDate, dives);
  bench::SimTrace trace;
  bx::sim::Instrument instrument(config);
  instrument.setTrace(trace.sink());
  std::string error;
  if (!instrument.start(error)) {
    std::fprintf(stderr, "window_lists_probe: simulator: %s\n", error.c_str());
    return 1;
  }
  std::string slave = instrument.slavePath();
  bench::FileWatch opens(slave, "", IN_OPEN);
  if (!opens.ok()) {
    std::fprintf(stderr, "window_lists_probe: inotify on %s failed\n", slave.c_str());
    return 1;
  }
  return bench::runWindowOnPort<Watcher>(argv[0], slave, [&] { return std::make_unique<Watcher>(opens, trace); });
}
