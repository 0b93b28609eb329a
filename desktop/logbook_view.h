#pragma once
// The window's logbook: every dive and clip saved in the folders, with or
// without an instrument, newest first, each dive with the clips recorded
// during it; the totals above; the chart of the selected dive, playback of
// the selected clip, and both exports beside it. The files are read on a
// worker each time the tab is shown (the window does not wait for the disk),
// by the same code the CLI's --list-saved and the export use.
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "logbook/saved_logbook.h"
#include "session/data_paths.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace bx {

class ClipPlayer;
class DivePane;
class PlaybackBar;

class LogbookView : public QWidget {
 public:
  struct Hooks {
    std::function<DataPaths()> paths;                        // the folders to read
    std::function<void()> exportLogbook;                     // "Export logbook…"
    std::function<void(const std::string& csvName)> exportDive;  // "Export this dive…"
  };
  // player: the window's one clip player, shared with the voice list's bar.
  LogbookView(ClipPlayer& player, Hooks hooks, QWidget* parent = nullptr);
  ~LogbookView() override;

  // Reads the folders again (on a worker); the list shows the result.
  void reload();
  // The last read was shown (for tests and the benchmark).
  bool loaded() const { return loaded_; }
  const SavedLogbook& logbook() const { return book_; }

  QTreeWidget* list() const { return list_; }
  QLabel* totals() const { return totals_; }
  DivePane& pane() const { return *pane_; }
  PlaybackBar& bar() const { return *bar_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showRead(SavedLogbook book, int generation);
  void selectionChanged();
  // The rows' texts in the language of the moment, looked up once per fill.
  struct RowTexts {
    QString unreadable, minutes, metres, clip;
  };
  QTreeWidgetItem* diveItem(size_t dive);
  QTreeWidgetItem* clipItem(size_t clip, const QString& offset);

  Hooks hooks_;
  QLabel* totals_;
  QTreeWidget* list_;
  QStackedWidget* diveArea_;
  QLabel* noDive_;
  DivePane* pane_;
  PlaybackBar* bar_;
  QPushButton* exportDive_;
  QPushButton* exportAll_;
  SavedLogbook book_;
  RowTexts rowTexts_;
  bool loaded_ = false;
  bool reading_ = false;
  bool reloadPending_ = false;
  std::thread reader_;
  std::atomic<int> generation_{0};
};

}  // namespace bx
