// The dive chart: time from handing the pane a dive of 504 records (the view
// model as the window builds it from the dive's CSV file) to the pane painted
// once, against drawing the same points as one QPainter polyline into a plain
// widget of the same size, alternating, in the same run. Target: at most 2x.
//
// Usage: dive_chart_bench [rounds]   (default 9, at least 5; one warm-up
// round is not counted). Runs on Qt's offscreen platform unless
// QT_QPA_PLATFORM is set.
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/qt/dive_pane.h"
#include "platform/qt/translations.h"

namespace {

constexpr int kRecords = 504;

// A dive of the instrument's largest profile, 10 s sampling: down to 30 m,
// a slow ascent, a few warnings and clips. variant changes every value a
// little, so no round repeats the previous one.
bx::DiveViewModel makeDive(int variant) {
  bx::DiveViewModel dive;
  dive.saved = true;
  dive.title = "2023-05-15 05:30";
  double deepest = 0, sum = 0, coldest = 99;
  for (int i = 0; i < kRecords; ++i) {
    const double t = i * 10.0;
    const double phase = double(i) / kRecords;
    const double depth = 30.0 * std::sin(M_PI * phase) * (1 + 0.05 * std::sin(i * 0.3 + variant)) + 0.01 * variant;
    const double temperature = 24.0 - depth / 3.0;
    const std::uint8_t warning = (i % 97 == 5) ? 0x01 : 0;
    dive.points.push_back({t, depth, temperature, warning});
    deepest = std::max(deepest, depth);
    coldest = std::min(coldest, temperature);
    sum += depth;
  }
  dive.summary = {deepest, sum / kRecords, kRecords * 10 / 60, coldest, 0x01};
  for (int c = 0; c < 4; ++c)
    dive.clips.push_back({600.0 + 1000 * c, "2023-05-15 05:4" + std::to_string(c) + " voice",
                          c % 2 ? "" : "/downloads/clip.wav", c});
  return dive;
}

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

struct Stats {
  double min, median, max;
};

Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  bx::installTranslations("en");
  const int rounds = std::max(5, argc > 1 ? std::atoi(argv[1]) : 9);

  bx::DivePane pane;
  pane.resize(1000, 600);
  pane.show();
  QApplication::processEvents();
  QWidget* chartView = pane.findChild<QWidget*>(QStringLiteral("dive_chart"));
  if (!chartView) {
    std::fprintf(stderr, "dive_chart_bench: the pane has no chart\n");
    return 1;
  }
  PolylineWidget plain;
  plain.resize(chartView->size());
  plain.show();
  QApplication::processEvents();

  // Per round: the chart (dive handed over, chart painted), the baseline,
  // and for information the whole pane (summary and clip buttons too).
  const bx::DiveViewModel dives[2] = {makeDive(0), makeDive(1)};
  std::vector<double> chartMs, plainMs, paneMs;
  bool painted = true;
  for (int round = 0; round <= rounds; ++round) {
    const bx::DiveViewModel& dive = dives[round % 2];
    QElapsedTimer clock;
    clock.start();
    pane.setDive(dive);
    painted &= !chartView->grab().isNull();
    const double chart = clock.nsecsElapsed() / 1e6;

    clock.restart();
    plain.setPoints(dive.points);
    painted &= !plain.grab().isNull();
    const double polyline = clock.nsecsElapsed() / 1e6;

    clock.restart();
    pane.setDive(dives[(round + 1) % 2]);
    painted &= !pane.grab().isNull();
    const double whole = clock.nsecsElapsed() / 1e6;

    QApplication::processEvents();
    if (round == 0) continue;  // warm-up: fonts, glyph caches, first layouts
    chartMs.push_back(chart);
    plainMs.push_back(polyline);
    paneMs.push_back(whole);
  }
  if (!painted) {
    std::fprintf(stderr, "dive_chart_bench: a widget did not paint\n");
    return 1;
  }

  const Stats c = stats(chartMs), p = stats(plainMs), w = stats(paneMs);
  std::printf("dive chart, %d records, chart %dx%d in a %dx%d pane, %d rounds (ms: min / median / max)\n", kRecords,
              chartView->width(), chartView->height(), pane.width(), pane.height(), rounds);
  std::printf("  chart, dive set and painted   %8.3f / %8.3f / %8.3f\n", c.min, c.median, c.max);
  std::printf("  plain QPainter polyline       %8.3f / %8.3f / %8.3f\n", p.min, p.median, p.max);
  std::printf("  whole pane, set and painted   %8.3f / %8.3f / %8.3f\n", w.min, w.median, w.max);
  const double ratio = c.median / p.median;
  std::printf("  chart / polyline %.2fx (target at most 2x: %s); whole pane / polyline %.2fx\n", ratio,
              ratio <= 2.0 ? "met" : "NOT met", w.median / p.median);
  return 0;
}
