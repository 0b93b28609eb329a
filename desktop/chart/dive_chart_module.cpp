// The chart module: DiveChart over Qt Charts.
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include "desktop/dive_chart.h"

namespace bx {
namespace {

class QtDiveChart : public DiveChart {
 public:
  explicit QtDiveChart(const Setup& setup);
  QWidget* widget() override { return view_; }
  void setSeries(const Series& series) override;
  void setRange(Axis axis, double min, double max, double tickInterval) override {
    QValueAxis* values = this->axis(axis);
    values->setTickInterval(tickInterval);
    values->setRange(min, max);
  }
  void setAxisVisible(Axis axis, bool visible) override { this->axis(axis)->setVisible(visible); }
  QString axisTitle(Axis axis) const override { return this->axis(axis)->titleText(); }
  QFont axisTitleFont(Axis axis) const override { return this->axis(axis)->titleFont(); }
  void setAxisTitle(Axis axis, const QString& title) override { this->axis(axis)->setTitleText(title); }

 private:
  QValueAxis* axis(Axis axis) const {
    return axis == Axis::Time ? timeAxis_ : axis == Axis::Depth ? depthAxis_ : temperatureAxis_;
  }

  // Owned by the view, which is owned by the layout that takes it.
  QChartView* view_ = new QChartView;
  QChart* chart_ = new QChart;
  QLineSeries* depth_ = new QLineSeries;
  QLineSeries* temperature_ = new QLineSeries;
  QScatterSeries* warnings_ = new QScatterSeries;
  QScatterSeries* clips_ = new QScatterSeries;
  QValueAxis* timeAxis_ = new QValueAxis;
  QValueAxis* depthAxis_ = new QValueAxis;
  QValueAxis* temperatureAxis_ = new QValueAxis;
};

QtDiveChart::QtDiveChart(const Setup& setup) {
  depth_->setObjectName(QStringLiteral("series_depth"));
  temperature_->setObjectName(QStringLiteral("series_temperature"));
  warnings_->setObjectName(QStringLiteral("series_warnings"));
  clips_->setObjectName(QStringLiteral("series_clips"));
  depth_->setName(setup.depth);
  temperature_->setName(setup.temperature);
  warnings_->setName(setup.warnings);
  clips_->setName(setup.clips);
  warnings_->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
  warnings_->setColor(QColor(0xd0, 0x30, 0x20));
  clips_->setColor(QColor(0x20, 0x90, 0x40));
  warnings_->setMarkerSize(setup.markerSize * 0.7);
  clips_->setMarkerSize(setup.markerSize);

  timeAxis_->setTitleText(setup.timeAxis);
  timeAxis_->setLabelFormat(QStringLiteral("%d"));
  timeAxis_->setTickType(QValueAxis::TicksDynamic);  // round steps, chosen by the pane
  timeAxis_->setTickAnchor(0);
  depthAxis_->setTitleText(setup.depthAxis);
  depthAxis_->setReverse(true);  // deeper is lower
  depthAxis_->setLabelFormat(QStringLiteral("%.0f"));
  depthAxis_->setTickType(QValueAxis::TicksDynamic);
  depthAxis_->setTickAnchor(0);
  temperatureAxis_->setTitleText(setup.temperatureAxis);
  temperatureAxis_->setLabelFormat(QStringLiteral("%.0f"));
  temperatureAxis_->setTickType(QValueAxis::TicksDynamic);
  temperatureAxis_->setTickAnchor(0);
  // The depth grid is the one to read by; a second set of lines at other
  // heights would only clutter (and costs a fifth of the paint).
  temperatureAxis_->setGridLineVisible(false);

  chart_->setAnimationOptions(QChart::NoAnimation);
  // On the window's own background: the chart's rounded card costs a sixth
  // of the paint and adds nothing to read.
  chart_->setBackgroundVisible(false);
  // Its room goes to the plot: the default margins and the frame's padding
  // took a fifth of a small chart's height.
  chart_->setMargins(QMargins(0, 0, 0, 0));
  chart_->layout()->setContentsMargins(0, 0, 0, 0);
  chart_->addAxis(timeAxis_, Qt::AlignBottom);
  chart_->addAxis(depthAxis_, Qt::AlignLeft);
  chart_->addAxis(temperatureAxis_, Qt::AlignRight);
  // Drawn in the order added: the marks last, over both lines, so that a
  // click anywhere on a dot reaches the dot and not the line across it.
  const auto add = [this](QXYSeries* series, QValueAxis* values) {
    chart_->addSeries(series);
    series->attachAxis(timeAxis_);
    series->attachAxis(values);
  };
  add(depth_, depthAxis_);
  add(temperature_, temperatureAxis_);
  add(warnings_, depthAxis_);
  add(clips_, depthAxis_);
  chart_->legend()->setAlignment(Qt::AlignBottom);

  view_->setObjectName(QStringLiteral("dive_chart"));
  view_->setChart(chart_);
  view_->setRenderHint(QPainter::Antialiasing);
  view_->setAccessibleName(setup.name);
  view_->setFocusPolicy(Qt::NoFocus);  // the pane's clip buttons carry the keyboard
  view_->setMinimumSize(setup.minimumSize);
  // Queued: a title set inside the charts' layout pass is not laid out again.
  // The view is the context: nothing comes once it is gone.
  QObject::connect(
      chart_, &QChart::plotAreaChanged, view_,
      [changed = setup.plotHeightChanged](const QRectF& plot) {
        if (changed) changed(plot.height());
      },
      Qt::QueuedConnection);
  QObject::connect(clips_, &QScatterSeries::clicked, view_, [clicked = setup.clipClicked](const QPointF& point) {
    if (clicked) clicked(point.x());
  });
}

void QtDiveChart::setSeries(const Series& series) {
  // One replace per series: a single redraw instead of one per point.
  depth_->replace(series.depth);
  temperature_->replace(series.temperature);
  warnings_->replace(series.warnings);
  clips_->replace(series.clips);
  // A clip not yet saved is drawn grey: its marker offers the download.
  clips_->clearPointsConfiguration();
  for (std::size_t i = 0; i < series.clipSaved.size(); ++i) {
    if (!series.clipSaved[i])
      clips_->setPointConfiguration(int(i), QXYSeries::PointConfiguration::Color, QColor(0x90, 0x90, 0x90));
  }
  // The legend names what the chart shows: no "Warnings" on a dive without.
  for (QXYSeries* shown : {static_cast<QXYSeries*>(depth_), static_cast<QXYSeries*>(temperature_),
                           static_cast<QXYSeries*>(warnings_), static_cast<QXYSeries*>(clips_)}) {
    for (QLegendMarker* marker : chart_->legend()->markers(shown)) marker->setVisible(shown->count() > 0);
  }
}

}  // namespace
}  // namespace bx

extern "C" {
__attribute__((visibility("default"))) extern const int bnthvxdl_chart_version;
const int bnthvxdl_chart_version = bx::kChartModule.version;

__attribute__((visibility("default"))) bx::DiveChart* bnthvxdl_chart_new(const bx::DiveChart::Setup& setup) {
  return new bx::QtDiveChart(setup);
}
}
