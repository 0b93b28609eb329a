#pragma once
// The dive pane: the profile of one saved dive as a chart (depth growing
// downward, temperature on its own axis), its summary beside it, a mark at
// each record with a warning and a marker per voice clip recorded during the
// dive. A dive not yet saved shows a line saying so and a download button.
//
// Every clip marker is also a button under the chart, so a keyboard and a
// screen reader reach it; clicking the marker in the chart does the same.
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/dive_view_model.h"
#include "desktop/dive_chart.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QGridLayout;
class QHBoxLayout;
class QShowEvent;

namespace bx {

class DivePane : public QWidget {
 public:
  // chartModule: where the chart comes from (another only in a test).
  explicit DivePane(QWidget* parent = nullptr, const ModuleEntryPoint& chartModule = kChartModule);
  ~DivePane() override;

  void setDive(const DiveViewModel& dive);
  const DiveViewModel& dive() const { return dive_; }

  // A saved clip's marker was activated: play it.
  std::function<void(const ClipMarker&)> onPlayClip;
  // A marker of a clip not yet saved was activated: offer its download.
  std::function<void(const ClipMarker&)> onDownloadClip;
  // The download button of a dive not yet saved.
  std::function<void()> onDownloadDive;

  // Activates the clip marker at index as a click would.
  void activateClip(std::size_t index);
  // Whether a clip not yet saved may be downloaded now (the link allows it):
  // its button and marker follow the window's download button.
  void setClipDownloadsEnabled(bool enabled);

  // "m:ss" of a time from entry.
  static QString offsetText(double seconds);
  // The depth of the profile at a time from entry, read between records.
  static double depthAt(const std::vector<DiveProfilePoint>& points, double seconds);
  // The step between two value axis ticks for a span of values.
  static double roundStep(double span, int ticks);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The chart is built on the first saved dive or first show: the pane is
  // created with the window but stays hidden until the lists arrive, and
  // the chart is the dearest part of the first paint. Its module is loaded
  // then; a module that does not load leaves a line saying why instead.
  void ensureChart();
  void showSummary();
  void showClipButtons();
  void clipClickedAt(double minutes);
  // The value axes' titles and ticks for a plot of this height.
  void fitValueAxes(double plotHeight);
  void setValueRanges();

  DiveViewModel dive_;
  ModuleEntryPoint chartModule_;
  QStackedWidget* pages_;
  QLabel* notSaved_;
  QPushButton* downloadDive_;
  QHBoxLayout* top_;
  bool chartTried_ = false;
  std::unique_ptr<DiveChart> chart_;
  QLabel* title_;
  QLabel* maxDepth_;
  QLabel* averageDepth_;
  QLabel* diveTime_;
  QLabel* lowestTemperature_;
  QLabel* warningWords_;
  QLabel* clipsHeading_;
  QWidget* clipButtonArea_;
  QGridLayout* clipGrid_;
  std::vector<QPushButton*> clipButtons_;
  bool clipDownloadsEnabled_ = true;
  // The dive's extremes, for the value axes; the tick count follows the
  // plot's height.
  double deepest_ = 0, coldest_ = 0, warmest_ = 0;
  int valueTicks_ = 6;
};

}  // namespace bx
