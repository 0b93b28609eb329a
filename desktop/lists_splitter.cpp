#include "desktop/lists_splitter.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <algorithm>

namespace bx {

namespace {
// The pane's least height, in lines of text: a part of the chart and of the
// summary beside it, the rest a scroll away.
constexpr int kPaneLeastLines = 4;

// Gives the pane the room it has, never less than its least size; below
// that it scrolls. (A resizable QScrollArea would size the pane by its
// height for the width, which counts the chart at its preferred height and
// so scrolls a pane that could have fitted.)
class PaneScroll : public QScrollArea {
 public:
  PaneScroll() {
    setObjectName(QStringLiteral("splitter_pane_scroll"));
    setFrameShape(QFrame::NoFrame);
    // No Tab stop of its own: Tab reaches the pane's buttons, and the one
    // with the focus is scrolled into view.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
      if (now && widget() && widget()->isAncestorOf(now)) ensureWidgetVisible(now);
    });
  }
  void fit() {
    QWidget* pane = widget();
    if (!pane) return;
    // It scrolls up and down only: as wide as the pane needs, with room for
    // the scroll bar (a second one across would take half the least height).
    const QSize least = pane->minimumSizeHint();
    const int width = least.width() + verticalScrollBar()->sizeHint().width();
    if (minimumWidth() != width) setMinimumWidth(width);
    pane->resize(viewport()->size().expandedTo(least));
  }

 protected:
  bool viewportEvent(QEvent* event) override {
    if (event->type() == QEvent::Resize) fit();
    return QScrollArea::viewportEvent(event);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // After the pane's own layout pass: its least size is known then.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) QTimer::singleShot(0, this, [this] { fit(); });
    return QScrollArea::eventFilter(watched, event);
  }
};

}  // namespace

ListsSplitter::ListsSplitter(QWidget* lists, std::vector<QWidget*> frames, std::function<int()> listsWanted,
                             QWidget* parent)
    : QSplitter(Qt::Vertical, parent), lists_(lists), frames_(std::move(frames)), listsWanted_(std::move(listsWanted)) {
  setObjectName(QStringLiteral("splitter_lists"));
  // Neither side may vanish under the handle: a collapsed list looks lost.
  setChildrenCollapsible(false);
  // Hidden before it is added, when no list shows: a split lays out what it
  // is given, and laying out the lists costs the first frame.
  lists_->setHidden(std::all_of(frames_.begin(), frames_.end(), [](const QWidget* f) { return f->isHidden(); }));
  addWidget(lists_);
  setStretchFactor(0, 0);
  for (QWidget* frame : frames_) frame->installEventFilter(this);
  connect(this, &QSplitter::splitterMoved, this, [this] {
    QSettings().setValue(QLatin1String(settingsKey()), saveState());
  });
  // Shown without a parent, it would be a window of its own for a moment
  // (a native window made, sized and dropped): it follows the frames once
  // it has one.
  if (parent) followFrames();
}

void ListsSplitter::addPane(QWidget* pane) {
  pane_ = pane;
  paneScroll_ = new PaneScroll;
  const bool hidden = pane->isHidden();
  paneScroll_->setWidget(pane);
  pane->setHidden(hidden);
  paneScroll_->setHidden(hidden);
  paneScroll_->setMinimumHeight(fontMetrics().height() * kPaneLeastLines);
  pane->installEventFilter(this);
  addWidget(paneScroll_);
  setStretchFactor(1, 1);
  const QByteArray saved = QSettings().value(QLatin1String(settingsKey())).toByteArray();
  placed_ = !saved.isEmpty() && restoreState(saved);
  // restoreState brings back the visibility the widgets had; ours follow
  // the lists.
  followFrames();
}

bool ListsSplitter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pane_ && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
    paneScroll_->setHidden(pane_->isHidden());
    return QSplitter::eventFilter(watched, event);
  }
  if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
    // After the event: the frame's own state is settled then.
    QTimer::singleShot(0, this, [this] { followFrames(); });
  }
  return QSplitter::eventFilter(watched, event);
}

void ListsSplitter::followFrames() {
  bool any = false;
  for (QWidget* frame : frames_) any = any || !frame->isHidden();
  lists_->setHidden(!any);
  setHidden(!any);
  keepMinimum();
  if (any) placeOnce();
}

bool ListsSplitter::event(QEvent* event) {
  // A side's minimum changed (the chart was built, a page turned): the
  // window's minimum follows, or the window could be made small enough to
  // cut it.
  // The layout above keeps a splitter's minimum from before; set outright,
  // it is read again.
  const bool handled = QSplitter::event(event);
  if (event->type() == QEvent::LayoutRequest) keepMinimum();
  if (event->type() == QEvent::ParentChange && parentWidget()) followFrames();
  return handled;
}

void ListsSplitter::keepMinimum() {
  // Hidden (no list yet, as at start-up) it takes no room; it is worked
  // out when the lists show, and laying out the lists costs the first frame.
  if (isHidden()) return;
  const QSize least = QSplitter::minimumSizeHint();
  if (minimumSize() != least) setMinimumSize(least);
  // A side that grew its minimum after the split was placed (the chart is
  // built with the first saved dive) gets it from the other side.
  if (count() < 2 || widget(0)->isHidden() || widget(1)->isHidden()) return;
  QList<int> heights = sizes();
  const int total = heights[0] + heights[1];
  const int paneLeast = widget(1)->minimumSizeHint().height();
  const int listsLeast = widget(0)->minimumSizeHint().height();
  if (heights[1] >= paneLeast && heights[0] >= listsLeast) return;
  heights[1] = std::max(heights[1], paneLeast);
  heights[0] = std::max(total - heights[1], listsLeast);
  heights[1] = total - heights[0];
  setSizes(heights);
}

void ListsSplitter::resizeEvent(QResizeEvent* event) {
  QSplitter::resizeEvent(event);
  placeOnce();
}

void ListsSplitter::placeOnce() {
  if (placed_ || count() < 2 || !isVisible() || height() <= 0 || widget(1)->isHidden()) return;
  placed_ = true;
  // The pane gets what it needs to show whole, where the lists can spare it.
  const int paneWanted = pane_ ? pane_->minimumSizeHint().height() : widget(1)->minimumSizeHint().height();
  const int lists = std::max(std::min(listsWanted_(), height() - paneWanted - handleWidth()),
                             lists_->minimumSizeHint().height());
  setSizes({lists, height() - lists - handleWidth()});
}

}  // namespace bx
