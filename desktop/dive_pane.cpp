#include "desktop/dive_pane.h"

#include <QFontMetricsF>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QGridLayout>
#include <QStackedWidget>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/localized.h"
#include "platform/localized_reason.h"
#include "platform/log.h"
#include "desktop/ui_text.h"

namespace bx {
namespace {

// Fixed decimals with a dot whatever the locale, as in the files and lists.
QString decimal(double value, int decimals) { return QString::number(value, 'f', decimals); }

QLabel* summaryLabel(const char* name, QWidget* parent) {
  QLabel* label = plainLabel(name, parent);
  // Selectable by mouse only: keyboard selection would make every summary
  // value a Tab stop; a screen reader reads each value with its caption.
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

void addSummaryRow(QFormLayout* form, const char* captionId, QLabel* value) {
  auto* caption = new QLabel(uiText(captionId));
  // The caption labels the value (a buddy is a label relation to a screen
  // reader) and describes it; the value stays what is read ("24.93 m").
  caption->setBuddy(value);
  value->setAccessibleDescription(caption->text());
  form->addRow(caption, value);
}

constexpr double kMinutes = 60.0;
// Clip buttons per row beside the chart: one, so that the column never
// grows wider than a button, however many clips a dive has.
constexpr int kClipColumns = 1;

// Minutes between two time axis ticks: a round step giving at most about
// ten ticks.
double timeTickStep(double minutes) {
  for (double step : {1.0, 2.0, 5.0, 10.0, 15.0, 20.0, 30.0, 60.0})
    if (minutes / step <= 10) return step;
  return 120.0;
}

}  // namespace

// A step of 1, 2 or 5 times a power of ten giving at most `ticks` steps
// over span, never under one whole unit: the labels show whole numbers, and
// a finer step would label two ticks alike (26.0 to 26.3 read 26, 26).
double DivePane::roundStep(double span, int ticks) {
  const double raw = std::max(span, 1e-3) / ticks;
  if (raw <= 1) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 5.0})
    if (raw <= factor * power) return factor * power;
  return 10 * power;
}

namespace {

}  // namespace

DivePane::DivePane(QWidget* parent, const ModuleEntryPoint& chartModule)
    : QWidget(parent),
      chartModule_(chartModule),
      pages_(new QStackedWidget(this)),
      notSaved_(summaryLabel("dive_not_saved", this)),
      downloadDive_(new QPushButton(uiText("dive_download"), this)),
      top_(new QHBoxLayout),
      title_(summaryLabel("dive_title", this)),
      maxDepth_(summaryLabel("dive_max_depth", this)),
      averageDepth_(summaryLabel("dive_average_depth", this)),
      diveTime_(summaryLabel("dive_time", this)),
      lowestTemperature_(summaryLabel("dive_lowest_temperature", this)),
      warningWords_(summaryLabel("dive_warnings", this)),
      clipsHeading_(new QLabel(uiText("dive_clips_heading"), this)),
      clipButtonArea_(new QWidget(this)),
      clipGrid_(new QGridLayout(clipButtonArea_)) {
  setObjectName(QStringLiteral("dive_pane"));
  setAccessibleName(uiText("dive_pane_name"));

  // The page of a dive not yet saved.
  auto* offer = new QWidget;
  auto* offerLayout = new QVBoxLayout(offer);
  notSaved_->setText(uiText("dive_not_saved"));
  notSaved_->setWordWrap(true);
  downloadDive_->setObjectName(QStringLiteral("button_download_dive"));
  downloadDive_->setAccessibleName(downloadDive_->text());
  offerLayout->addStretch(1);
  // Centred as text over the whole width: a wrapping label aligned in the
  // layout gets the width of its first words and cuts the rest off.
  notSaved_->setAlignment(Qt::AlignHCenter);
  offerLayout->addWidget(notSaved_);
  offerLayout->addWidget(downloadDive_, 0, Qt::AlignHCenter);
  offerLayout->addStretch(1);
  QObject::connect(downloadDive_, &QPushButton::clicked, this, [this] {
    if (onDownloadDive) onDownloadDive();
  });

  // The page of a saved dive: chart and summary side by side, clips below.
  // The chart goes in front of the summary once built.
  auto* summary = new QWidget;
  auto* form = new QFormLayout(summary);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  // One line: the list row's date and time (a wrapped line would run into
  // the first value under it).
  form->addRow(title_);
  addSummaryRow(form, "dive_summary_max_depth", maxDepth_);
  addSummaryRow(form, "dive_summary_average_depth", averageDepth_);
  addSummaryRow(form, "dive_summary_dive_time", diveTime_);
  addSummaryRow(form, "dive_summary_lowest_temperature", lowestTemperature_);
  addSummaryRow(form, "dive_summary_warnings", warningWords_);
  warningWords_->setWordWrap(true);

  // The clips under the summary, beside the chart: under the chart they
  // would take its height, which the lists need more in a small window.
  clipButtonArea_->setObjectName(QStringLiteral("dive_clip_markers"));
  clipGrid_->setContentsMargins(0, 0, 0, 0);
  clipGrid_->setColumnStretch(kClipColumns, 1);
  auto* side = new QVBoxLayout;
  side->addWidget(summary);
  side->addWidget(clipsHeading_);
  side->addWidget(clipButtonArea_);
  side->addStretch(1);
  top_->addLayout(side, 0);

  auto* chartPage = new QWidget;
  auto* chartLayout = new QVBoxLayout(chartPage);
  chartLayout->setContentsMargins(0, 0, 0, 0);
  chartLayout->addLayout(top_, 1);

  pages_->addWidget(offer);
  pages_->addWidget(chartPage);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pages_);
  setDive(DiveViewModel{});
}

DivePane::~DivePane() = default;

void DivePane::showEvent(QShowEvent* event) {
  ensureChart();
  QWidget::showEvent(event);
}

void DivePane::ensureChart() {
  if (chartTried_) return;
  chartTried_ = true;
  std::string notLoaded;
  const auto entry = reinterpret_cast<DiveChartEntry>(loadableModuleEntry(chartModule_, notLoaded));
  if (!entry) {
    log(LogLevel::Warning, "dive chart: %s", notLoaded.c_str());
    QLabel* missing = plainLabel("dive_chart_missing", this);
    missing->setText(uiText("dive_chart_missing").arg(outsideText(notLoaded)));
    missing->setWordWrap(true);
    top_->insertWidget(0, missing, 1);
    return;
  }
  DiveChart::Setup setup;
  setup.depth = uiText("dive_series_depth");
  setup.temperature = uiText("dive_series_temperature");
  setup.warnings = uiText("dive_series_warnings");
  setup.clips = uiText("dive_series_clips");
  setup.timeAxis = uiText("dive_axis_time");
  setup.depthAxis = uiText("dive_axis_depth");
  setup.temperatureAxis = uiText("dive_axis_temperature");
  setup.name = uiText("dive_chart_name");
  const int line = fontMetrics().height();
  setup.markerSize = line * 0.8;  // follows the font, so the DPI
  // The chart is what gives way in a small window, down to where its axis
  // labels still fit whole.
  setup.minimumSize = QSize(line * 20, line * 13);
  // A vertical title longer than the plot is high would be cut ("Temperatu..."
  // in a low window, and the tick labels beside it with it): there the axis
  // names its unit alone. The title's thickness does not change with its
  // text, so the plot stays as it is.
  setup.plotHeightChanged = [this](double plotHeight) { fitValueAxes(plotHeight); };
  setup.clipClicked = [this](double minutes) { clipClickedAt(minutes); };
  chart_.reset(entry(setup));
  top_->insertWidget(0, chart_->widget(), 1);
}

void DivePane::setDive(const DiveViewModel& dive) {
  dive_ = dive;
  notSaved_->setText(dive_.unreadable.empty()
                         ? uiText("dive_not_saved")
                         : uiText("dive_unreadable").arg(outsideText(localizedReason(dive_.unreadable))));
  if (!dive_.saved) {
    // No focus taken here: the user may be moving through the list.
    pages_->setCurrentIndex(0);
    return;
  }
  ensureChart();
  pages_->setCurrentIndex(1);

  DiveChart::Series series;
  series.depth.reserve(qsizetype(dive_.points.size()));
  series.temperature.reserve(qsizetype(dive_.points.size()));
  double deepest = 1.0, coldest = 0, warmest = 0, end = dive_.summary.diveTimeMinutes;
  bool first = true;
  for (const auto& p : dive_.points) {
    // A file the user edited may hold anything; a non-number would spoil
    // the axes of the whole chart, so such a record is left out.
    if (!std::isfinite(p.seconds) || !std::isfinite(p.depthM) || !std::isfinite(p.temperatureC)) continue;
    const double minutes = p.seconds / kMinutes;
    series.depth.append({minutes, p.depthM});
    series.temperature.append({minutes, p.temperatureC});
    if (hasReportedWarning(p.warning)) series.warnings.append({minutes, p.depthM});
    deepest = std::max(deepest, p.depthM);
    coldest = first ? p.temperatureC : std::min(coldest, p.temperatureC);
    warmest = first ? p.temperatureC : std::max(warmest, p.temperatureC);
    end = std::max(end, minutes);
    first = false;
  }
  for (const auto& clip : dive_.clips) {
    const double offset = std::isfinite(clip.offsetSeconds) ? clip.offsetSeconds : 0.0;
    series.clips.append({offset / kMinutes, depthAt(dive_.points, offset)});
    series.clipSaved.push_back(clip.saved());
    end = std::max(end, offset / kMinutes);
  }
  // Round values at every tick: a fixed tick count over a range like 0 to
  // 19 would label 14.25 as "14".
  deepest_ = deepest;
  coldest_ = coldest;
  warmest_ = warmest;
  if (chart_) {
    chart_->setSeries(series);
    const double step = timeTickStep(end);
    chart_->setRange(DiveChart::Axis::Time, 0, std::max(step, std::ceil(end / step) * step), step);
    setValueRanges();
    chart_->setAxisVisible(DiveChart::Axis::Temperature, !dive_.points.empty());
  }

  showSummary();
  showClipButtons();
}

void DivePane::showSummary() {
  const DiveSummary& s = dive_.summary;
  title_->setText(outsideText(dive_.title));
  maxDepth_->setText(uiText("dive_value_depth").arg(decimal(s.maxDepthM, 2)));
  averageDepth_->setText(uiText("dive_value_depth").arg(decimal(s.averageDepthM, 2)));
  diveTime_->setText(uiText("dive_value_minutes").arg(s.diveTimeMinutes));
  lowestTemperature_->setText(s.lowestTemperatureC ? uiText("dive_value_temperature").arg(decimal(*s.lowestTemperatureC, 1))
                                                   : uiText("dive_value_none"));
  QStringList words;
  for (const auto& id : warningTextIds(s.warning)) words << uiText(id);
  warningWords_->setText(words.isEmpty() ? uiText("dive_value_none") : words.join(QStringLiteral(", ")));
}

void DivePane::showClipButtons() {
  // The buttons stay when the next dive has as many clips: only their texts
  // change, which spares a relayout.
  const std::size_t count = dive_.clips.size();
  while (clipButtons_.size() > count) {
    // Later: this may run inside the button's own click (a callback that
    // shows another dive).
    QPushButton* button = clipButtons_.back();
    clipButtons_.pop_back();
    clipGrid_->removeWidget(button);
    button->hide();
    button->setParent(nullptr);
    button->deleteLater();
  }
  while (clipButtons_.size() < count) {
    const std::size_t i = clipButtons_.size();
    auto* button = new QPushButton(clipButtonArea_);
    button->setObjectName(QStringLiteral("button_clip_%1").arg(i));
    QObject::connect(button, &QPushButton::clicked, this, [this, i] { activateClip(i); });
    clipGrid_->addWidget(button, int(i) / kClipColumns, int(i) % kClipColumns);
    clipButtons_.push_back(button);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const ClipMarker& clip = dive_.clips[i];
    const QString at = offsetText(clip.offsetSeconds);
    const QString label = outsideText(clip.label);
    QPushButton* button = clipButtons_[i];
    // A QPushButton shows plain text only; the label is the list row's text.
    button->setText(clip.saved() ? uiText("dive_clip_play").arg(at, label) : uiText("dive_clip_download").arg(at, label));
    button->setAccessibleName(button->text());
    button->setToolTip(button->text());
    button->setEnabled(clip.saved() || clipDownloadsEnabled_);
  }
  clipsHeading_->setVisible(count > 0);
  clipButtonArea_->setVisible(count > 0);
}

void DivePane::setClipDownloadsEnabled(bool enabled) {
  if (enabled == clipDownloadsEnabled_) return;
  clipDownloadsEnabled_ = enabled;
  for (std::size_t i = 0; i < clipButtons_.size() && i < dive_.clips.size(); ++i)
    clipButtons_[i]->setEnabled(dive_.clips[i].saved() || enabled);
}

void DivePane::activateClip(std::size_t index) {
  if (index >= dive_.clips.size()) return;
  const ClipMarker clip = dive_.clips[index];  // a callback may replace the dive
  if (clip.saved()) {
    if (onPlayClip) onPlayClip(clip);
  } else if (onDownloadClip && clipDownloadsEnabled_) {
    onDownloadClip(clip);
  }
}

void DivePane::clipClickedAt(double minutes) {
  if (dive_.clips.empty()) return;
  std::size_t nearest = 0;
  for (std::size_t i = 1; i < dive_.clips.size(); ++i) {
    if (std::abs(dive_.clips[i].offsetSeconds / kMinutes - minutes) <
        std::abs(dive_.clips[nearest].offsetSeconds / kMinutes - minutes))
      nearest = i;
  }
  activateClip(nearest);
}

void DivePane::setValueRanges() {
  const double depthStep = roundStep(deepest_ * 1.1, valueTicks_);
  chart_->setRange(DiveChart::Axis::Depth, 0, std::ceil(deepest_ * 1.1 / depthStep) * depthStep, depthStep);
  const double temperatureStep = roundStep(warmest_ - coldest_ + 2, valueTicks_);
  chart_->setRange(DiveChart::Axis::Temperature, std::floor((coldest_ - 1) / temperatureStep) * temperatureStep,
                   std::ceil((warmest_ + 1) / temperatureStep) * temperatureStep, temperatureStep);
}

void DivePane::fitValueAxes(double plotHeight) {
  // Tick labels about two lines apart at least (a rounded step can add a
  // tick at either end): closer, the charts cut every one of them to "...".
  const int ticks = std::clamp(static_cast<int>(plotHeight / (2 * fontMetrics().height())), 2, 6);
  if (ticks != valueTicks_) {
    valueTicks_ = ticks;
    setValueRanges();
  }
  const std::pair<DiveChart::Axis, const char*> titled[] = {{DiveChart::Axis::Depth, "dive_axis_depth"},
                                                            {DiveChart::Axis::Temperature, "dive_axis_temperature"}};
  for (const auto& [axis, id] : titled) {
    const QString whole = uiText(id);
    // With a line to spare: a title that only just fits still crowds the
    // charts' layout, which then cuts the tick labels beside it to "...".
    const QFontMetricsF metrics(chart_->axisTitleFont(axis));
    const bool fits = metrics.horizontalAdvance(whole) + metrics.height() <= plotHeight;
    const QString title = fits ? whole : uiText(std::string(id) + "_unit");
    if (chart_->axisTitle(axis) != title) chart_->setAxisTitle(axis, title);
  }
}

QString DivePane::offsetText(double seconds) {
  const long long whole = seconds < 0 ? 0 : static_cast<long long>(std::lround(seconds));
  return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

double DivePane::depthAt(const std::vector<DiveProfilePoint>& points, double seconds) {
  if (points.empty()) return 0;
  if (seconds <= points.front().seconds) return points.front().depthM;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const auto& a = points[i - 1];
    const auto& b = points[i];
    if (seconds <= b.seconds) {
      const double span = b.seconds - a.seconds;
      return span <= 0 ? b.depthM : a.depthM + (b.depthM - a.depthM) * (seconds - a.seconds) / span;
    }
  }
  return points.back().depthM;
}

}  // namespace bx
