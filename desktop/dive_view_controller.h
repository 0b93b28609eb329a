#pragma once
// The dive view of the window: the dive pane under the lists for the
// selected dive, the Play/Stop bar under the voice list for the selected
// clip, the clips of each dive on its chart and named in their voice rows,
// and the logbook export of the File menu. It reads what the lists show
// and the files the downloads saved; it changes nothing the controller
// owns, and starts downloads only by pressing the window's own buttons.
#include <QObject>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dive_view_builder.h"
#include "desktop/clip_player.h"
#include "session/outcome.h"

class QAction;
class QFileSystemWatcher;
class QTimer;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace bx {

class DivePane;
class ExportRunner;
struct LogbookExportReport;
class PlaybackBar;
class QtShell;
class QtWindow;
class ViewController;

class DiveViewController : public QObject {
 public:
  struct Options {
    // The player of the clips; Qt Multimedia's when empty.
    std::unique_ptr<ClipPlayer> player;
    // Where to write an export, asked with the suggested path; empty when
    // the user cancelled. A save dialog when empty.
    std::function<std::string(const std::string& suggested)> askExportPath;
  };

  DiveViewController(QtWindow& window, ViewController& controller, QtShell& shell, Options options);
  ~DiveViewController() override;

  // Every finished download (main thread): a saved file shows at once.
  void downloadEnded(const Outcome& outcome);

  void exportLogbook();
  void exportSelectedDive();
  // One saved dive of the log folder by its CSV name (the logbook tab's selection).
  void exportDiveFile(const std::string& csvFileName);

  DivePane& pane() { return *pane_; }
  PlaybackBar& bar() { return *bar_; }
  ClipPlayer& player() { return *player_; }
  QAction* exportLogbookAction() const { return exportLogbook_; }
  QAction* exportDiveAction() const { return exportDive_; }

  // "~/Downloads/Bnthvxdl/logbook.uddf": beside the voice and log folders.
  std::string defaultExportPath() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void addExportActions(QtShell& shell);
  void listsChanged();
  void refresh();
  void showSelectedDive();
  void showSelectedClip();
  void playMarker(const ClipMarker& clip);
  void offerClipDownload(const ClipMarker& clip);
  void pressDownload(const char* buttonName, const char* unavailableId);
  void runExport(const std::string& onlyDive);
  void showExportReport(const LogbookExportReport& report, const std::string& target, const std::string& onlyDive);
  std::vector<std::string> rows(TableId table) const;
  std::optional<std::string> savedPath(TableId table, int row) const;

  QtWindow& window_;
  ViewController& controller_;
  std::function<std::string(const std::string&)> askExportPath_;
  std::unique_ptr<ClipPlayer> player_;
  PlaybackBar* bar_;
  QStackedWidget* diveArea_;
  QLabel* noDive_;
  DivePane* pane_;
  QTableView* voiceView_;
  QTableView* logView_;
  QPushButton* downloadLog_;
  QAction* exportLogbook_ = nullptr;
  QAction* exportDive_ = nullptr;
  ExportRunner* exportRunner_;

  // Rebuilt when a list or a saved file changes.
  std::vector<ListedClip> clips_;
  std::vector<std::string> voiceNotes_;  // per voice row: the dive it was recorded in
  // The span of each saved dive file as read, by path: the lists reload
  // often, a file changes only when a download writes it again.
  std::map<std::string, std::optional<DiveSpan>> savedSpans_;
  // Per dive row, as last worked out: a walk adds a row every few
  // milliseconds, and each refresh would parse every row again.
  struct DiveRowSpan {
    std::string text;
    std::string path;  // the saved file its span came from; "" from its row
    std::optional<DiveSpan> span;
    bool stale = true;
  };
  std::vector<DiveRowSpan> spanRows_;
  std::vector<std::optional<DiveSpan>> spans_;  // their spans, as DiveOfClip takes them
  void updateDiveSpans();
  std::optional<DiveSpan> savedSpan(const std::string& path);
  // The last dive file read (the one shown, most often).
  const DiveCsvRead& diveFile(const std::string& path);
  void forgetFile(const std::string& path);
  static bool sameDive(const DiveViewModel& a, const DiveViewModel& b);
  std::string readPath_;
  DiveCsvRead readFile_;
  bool shownFileChanged_ = false;
  // The voice folder's saved clips, listed again after our own saves and
  // when the folder changes from outside.
  std::vector<SavedClip> voiceListing_;
  bool voiceListingStale_ = true;
  static constexpr int kRefreshCoalesceMs = 100;
  QTimer* refreshTimer_;
  QFileSystemWatcher* voiceWatch_;
  QPushButton* stopBatch_ = nullptr;
  std::optional<std::pair<int, int>> rowsBeforeBatch_;  // voice and dive rows when a batch began
};

}  // namespace bx
