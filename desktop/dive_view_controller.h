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
#include "protocol/link_session.h"

class QAction;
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
  void downloadEnded(const DownloadOutcome& outcome);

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
  void showExportReport(const LogbookExportReport& report, const std::string& target);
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
  // The span of each saved dive file as last read, by path, with the file's
  // time of change then: the lists reload often, the files rarely change.
  struct SavedSpan {
    std::filesystem::file_time_type changed;
    std::optional<DiveSpan> span;
  };
  std::map<std::string, SavedSpan> savedSpans_;
  std::optional<DiveSpan> savedSpan(const std::string& path);
  bool refreshPosted_ = false;
};

}  // namespace bx
