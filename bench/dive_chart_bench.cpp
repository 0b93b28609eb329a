// The dive chart: time from selecting a saved dive of 504 records in the
// window's dive log list to its chart painted (the CSV read back, the view
// built, the pane filled), against drawing the same points as one QPainter
// polyline into a plain widget of the chart's size, alternating, in the same
// run. Target: at most 2x. For information, the pane alone: handing it a
// ready view model and painting it.
//
// The window runs in this process with the simulator behind its registry;
// the two dives are downloaded through the window's own button first.
//
// Usage: dive_chart_bench [rounds]   (default 9, at least 5; short mode 1;
// one warm-up round is not counted). Runs on Qt's offscreen platform unless
// QT_QPA_PLATFORM is set.
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <tuple>
#include <vector>

#include "bench/bench_support.h"
#include "logbook/dive_csv_reader.h"
#include "platform/log.h"
#include "desktop/dive_pane.h"
#include "translations/translations.h"
#include "desktop/window_app.h"
#include "sim/instrument.h"

namespace {

// The baseline: the depth points scaled into the widget, one polyline.
class PolylineWidget : public QWidget {
 public:
  void setPoints(const std::vector<bx::DiveProfilePoint>& points) {
    double end = 1, deepest = 1;
    for (const auto& p : points) {
      end = std::max(end, p.seconds);
      deepest = std::max(deepest, p.depthM);
    }
    polyline_.clear();
    polyline_.reserve(qsizetype(points.size()));
    for (const auto& p : points)
      polyline_.append(QPointF(p.seconds / end * width(), p.depthM / deepest * height()));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().base());
    painter.setPen(QPen(palette().text().color(), 2));
    painter.drawPolyline(polyline_.constData(), int(polyline_.size()));
  }

 private:
  QPolygonF polyline_;
};

// Runs the event loop until done holds or seconds pass.
bool waitFor(const std::function<bool()>& done, double seconds = 30) {
  const double end = bench::monotonicSeconds() + seconds;
  while (!done()) {
    if (bench::monotonicSeconds() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// The view of a saved dive, as the window builds it from the file.
bx::DiveViewModel savedView(const std::string& path) {
  const bx::DiveCsvRead read = bx::ReadDiveCsvFile(path);
  return bx::DiveViewOf(read.dive, path, 0, {});
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  bx::installTranslations("en");
  const int rounds = std::max(bench::shortMode() ? 1 : 5, bench::roundsFrom(argc, argv, 9, 1));

  // Two dives of the largest profile: 84 minutes at 10 s are 505 records,
  // of which the block holds 504.
  bench::TempFolder downloads("bnthvxdl-dive-chart-bench");
  bx::sim::Config config;
  config.bytesPerSecond = 0;
  config.dives = bx::sim::generateDives(config.referenceDate, 2);
  for (auto& dive : config.dives) {
    dive.diveTimeMinutes = 84;
    dive.sampling = 10;
  }
  // Both on the newest dive's day, inside the list's default range.
  const auto newest = std::max(config.dives[0].date, config.dives[1].date, [](const auto& a, const auto& b) {
    return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
  });
  config.dives[0].date = config.dives[1].date = newest;
  config.dives[0].entryHour = 1;  // 10:00 and 13:00 in the list
  config.dives[1].entryHour = 4;
  bx::WindowApp::Options options;
  options.simulator = std::make_unique<bx::sim::Instrument>(std::move(config));
  options.plugDelayMs = 0;
  options.controller.discoveryPauseMs = 20;
  options.controller.downloadsFolder = [dir = downloads.path().string()] { return dir; };
  if (std::getenv("BX_BENCH_VERBOSE")) bx::setLogToStderr(true);
  bx::WindowApp app(std::move(options));
  // Each download ends in its "complete" message; the user closes it.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
  });
  closer.start(20);
  if (app.launch()) {
    std::fprintf(stderr, "dive_chart_bench: the window did not start\n");
    return 1;
  }
  QTableView* logList = app.window().listView(bx::TableId::Log);
  auto* download = app.window().findChild<QPushButton*>(QStringLiteral("button_download_log"));
  auto idle = [&] {
    return app.controller().engine().status() == bx::CONNECTED_IDLE &&
           !app.controller().closingReplyPending() && download->isVisible() && download->isEnabled() &&
           !QApplication::activeModalWidget();
  };
  if (!waitFor([&] { return idle() && logList->model()->rowCount() == 2; })) {
    std::fprintf(stderr, "dive_chart_bench: the window did not list the simulator's two dives (%d rows, idle %d)\n",
                 logList->model()->rowCount(), int(idle()));
    return 1;
  }
  const std::string logFolder = (downloads.path() / "Bnthvxdl" / "log").string();
  std::vector<std::string> saved;
  for (int row = 0; row < 2; ++row) {
    logList->selectRow(row);
    download->click();
    if (!waitFor([&] { return idle() && app.diveView().pane().dive().saved; })) {
      std::fprintf(stderr, "dive_chart_bench: dive %d was not saved\n", row);
      return 1;
    }
    saved.push_back(logFolder + "/" + *bx::SavedFileNameOfRow(bx::TableId::Log, app.controller().rowText(bx::TableId::Log, row)));
  }
  // The pane builds its chart on the first saved dive: it is there by now.
  auto* chartView = app.window().findChild<QWidget*>(QStringLiteral("dive_chart"));
  if (!chartView) {
    std::fprintf(stderr, "dive_chart_bench: no chart after the first saved dive\n");
    return 1;
  }
  const bx::DiveViewModel models[2] = {savedView(saved[0]), savedView(saved[1])};
  if (app.diveView().pane().dive().points.size() != 504) {
    std::fprintf(stderr, "dive_chart_bench: the dive shows %zu records, not 504\n", app.diveView().pane().dive().points.size());
    return 1;
  }
  PolylineWidget plain;
  plain.resize(chartView->size());
  plain.show();

  // The pane alone, for information: the same dives as ready view models.
  bx::DivePane pane;
  pane.resize(app.window().findChild<QWidget*>(QStringLiteral("dive_pane"))->size());
  pane.show();
  QApplication::processEvents();

  std::vector<double> windowS, plainS, paneS;
  bool painted = true;
  for (int round = 0; round <= rounds; ++round) {
    const int row = round % 2;
    double start = bench::monotonicSeconds();
    logList->selectRow(row);
    painted &= !chartView->grab().isNull();
    const double window = bench::monotonicSeconds() - start;

    start = bench::monotonicSeconds();
    plain.setPoints(models[row].points);
    painted &= !plain.grab().isNull();
    const double polyline = bench::monotonicSeconds() - start;

    start = bench::monotonicSeconds();
    pane.setDive(models[row]);
    painted &= !pane.grab().isNull();
    const double alone = bench::monotonicSeconds() - start;

    QApplication::processEvents();
    if (round == 0) continue;  // warm-up: fonts, glyph caches, first layouts
    windowS.push_back(window);
    plainS.push_back(polyline);
    paneS.push_back(alone);
  }
  if (!painted) {
    std::fprintf(stderr, "dive_chart_bench: a widget did not paint\n");
    return 1;
  }

  char name[160];
  std::snprintf(name, sizeof name, "dive row selected to its chart painted, %zu records, chart %dx%d", models[0].points.size(),
                chartView->width(), chartView->height());
  bench::Figure window{"dive_chart", name, "ms", 1e3, bench::summarize(windowS),
                       "plain QPainter polyline of the same points", bench::summarize(plainS),
                       "ours median / baseline median", 0, "<= 2", true};
  window.ratio = window.ours.median / window.baseline.median;
  window.met = window.ratio <= 2.0;
  bench::report(window);
  bench::Figure alone{"dive_chart", "the pane alone: a ready dive set and painted", "ms", 1e3, bench::summarize(paneS),
                      "plain QPainter polyline of the same points", bench::summarize(plainS),
                      "ours median / baseline median", 0, "", true};
  alone.ratio = alone.ours.median / alone.baseline.median;
  bench::report(alone);
  return 0;
}
