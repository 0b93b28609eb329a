#pragma once
// The lists over the dive pane, split where the user last left the handle
// (kept in the settings). On a first run the lists get the rows they want
// and the pane the rest, so the chart is what shrinks in a small window.
// The whole split is hidden while neither list is shown: with no instrument
// no control of the lists stands alone in an empty half of the window.
// The pane scrolls once it is lower than its content: its least height is a
// few lines, so that the window's least height fits a small screen (at
// scale 2 a 1920 x 1080 one) with the lists' rows and the pane both there.
#include <QSplitter>

class QScrollArea;
#include <functional>
#include <vector>

namespace bx {

class ListsSplitter : public QSplitter {
 public:
  // lists: the widget of both lists; listsWanted: its height on a first run.
  // frames: the lists' frames, whose visibility the split follows.
  ListsSplitter(QWidget* lists, std::vector<QWidget*> frames, std::function<int()> listsWanted,
                QWidget* parent = nullptr);

  // The pane under the lists; the remembered position applies from now.
  // It is shown and hidden as itself, its scroll area follows.
  void addPane(QWidget* pane);

  static const char* settingsKey() { return "window/listsSplitter"; }

  // Follows the frames now, not after the event that changed them: before
  // the window is shown, so that its first frame is laid out as it stays.
  void followFramesNow() { followFrames(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void followFrames();
  void placeOnce();
  void keepMinimum();

  QWidget* lists_;
  QWidget* pane_ = nullptr;
  QScrollArea* paneScroll_ = nullptr;
  std::vector<QWidget*> frames_;
  std::function<int()> listsWanted_;
  bool placed_ = false;
};

}  // namespace bx
