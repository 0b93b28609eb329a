#pragma once
// The dive pane's chart, made by a module of its own (libbnthvxdl-chart.so)
// that is loaded when the pane is first shown, or first shows a saved dive,
// which the first frame never does: a start-up then
// does not load Qt Charts and the OpenGL libraries it brings. The pane
// decides what is drawn (points, ranges, titles); the chart draws it.
#include <QFont>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

#include "platform/loadable_module.h"

class QWidget;

namespace bx {

class DiveChart {
 public:
  enum class Axis { Time, Depth, Temperature };
  struct Setup {
    // The series' names in the legend, the axes' titles, the chart's name
    // for a screen reader.
    QString depth, temperature, warnings, clips;
    QString timeAxis, depthAxis, temperatureAxis;
    QString name;
    double markerSize = 8;  // a clip's dot; a warning's is smaller
    QSize minimumSize;
    // After the chart's layout pass, with the plot's new height.
    std::function<void(double plotHeight)> plotHeightChanged;
    // A clip's dot was clicked, at this time from entry.
    std::function<void(double minutes)> clipClicked;
  };
  struct Series {
    QList<QPointF> depth, temperature, warnings, clips;  // minutes, metres or degrees
    std::vector<bool> clipSaved;                         // per clip: an unsaved one is grey
  };
  virtual ~DiveChart() = default;
  // The chart's widget, for a layout to take (and own).
  virtual QWidget* widget() = 0;
  // The legend names only the series with points.
  virtual void setSeries(const Series& series) = 0;
  virtual void setRange(Axis axis, double min, double max, double tickInterval) = 0;
  virtual void setAxisVisible(Axis axis, bool visible) = 0;
  virtual QString axisTitle(Axis axis) const = 0;
  virtual QFont axisTitleFont(Axis axis) const = 0;
  virtual void setAxisTitle(Axis axis, const QString& title) = 0;
};

// The module, and its entry: a function returning a new chart.
inline constexpr ModuleEntryPoint kChartModule{"libbnthvxdl-chart.so", "bnthvxdl_chart_version", 1,
                                               "bnthvxdl_chart_new"};
using DiveChartEntry = DiveChart* (*)(const DiveChart::Setup& setup);

}  // namespace bx
