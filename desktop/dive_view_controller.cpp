#include "desktop/dive_view_controller.h"

#include <QAction>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <filesystem>

#include "app/view_controller.h"
#include "logbook/logbook_export.h"
#include "logbook/saved_names.h"
#include "platform/localized.h"
#include "platform/localized_reason.h"
#include "platform/log.h"
#include "desktop/clip_player.h"
#include "desktop/dive_pane.h"
#include "desktop/export_runner.h"
#include "desktop/qt_main_loop.h"
#include "desktop/message_box.h"
#include "desktop/playback_bar.h"
#include "desktop/qt_shell.h"
#include "desktop/qt_window.h"
#include "desktop/ui_text.h"

namespace bx {
namespace {

QString toQt(const std::string& text) { return QString::fromStdString(text); }

// With the error code overload a path that can't be looked at counts as no file instead of
// throwing.
bool fileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The menu an action sits in.
QMenu* menuOf(QAction* action) {
  // An action can also sit in other widgets, so each associated object is tried until one is a
  // menu.
  for (QObject* object : action->associatedObjects())
    if (auto* menu = qobject_cast<QMenu*>(object)) return menu;
  return nullptr;
}

}  // namespace

DiveViewController::DiveViewController(QtWindow& window, ViewController& controller, QtShell& shell, Options options)
    : QObject(&window),
      window_(window),
      controller_(controller),
      askExportPath_(std::move(options.askExportPath)),
      player_(options.player ? std::move(options.player) : std::make_unique<QtClipPlayer>()),
      bar_(new PlaybackBar(*player_)),
      diveArea_(new QStackedWidget),
      noDive_(new QLabel),
      pane_(new DivePane),
      voiceView_(window.listView(TableId::Voice)),
      logView_(window.listView(TableId::Log)),
      downloadLog_(window.findChild<QPushButton*>(QStringLiteral("button_download_log"))),
      exportRunner_(new ExportRunner(window)),
      refreshTimer_(new QTimer(this)),
      voiceWatch_(new QFileSystemWatcher(this)) {
  diveArea_->setObjectName(QStringLiteral("dive_area"));
  noDive_->setObjectName(QStringLiteral("dive_none_selected"));
  noDive_->setTextFormat(Qt::PlainText);
  noDive_->setAlignment(Qt::AlignCenter);
  noDive_->setWordWrap(true);
  noDive_->setText(uiText("dive_none_selected"));
  diveArea_->addWidget(noDive_);
  diveArea_->addWidget(pane_);
  window.addUnderVoiceList(bar_);
  window.addUnderLists(diveArea_);

  pane_->onPlayClip = [this](const ClipMarker& clip) { playMarker(clip); };
  pane_->onDownloadClip = [this](const ClipMarker& clip) { offerClipDownload(clip); };
  pane_->onDownloadDive = [this] { pressDownload("button_download_log", "dive_download_unavailable"); };

  // The lists' rows are read when they change; the selection is kept
  // across a reload with its signals held back, so a reload counts too.
  for (QTableView* view : {voiceView_, logView_}) {
    connect(view->model(), &QAbstractItemModel::modelReset, this, [this] { listsChanged(); });
    connect(view->model(), &QAbstractItemModel::rowsInserted, this, [this] { listsChanged(); });
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, view] { view == voiceView_ ? showSelectedClip() : showSelectedDive(); });
  }
  window.setRowNote(TableId::Voice, [this](int row) {
    return row >= 0 && static_cast<size_t>(row) < voiceNotes_.size() ? voiceNotes_[row] : std::string();
  });
  // The dive view is there while the lists are; its download buttons can
  // be pressed when the window's can, as the controls say (built after the
  // window is on screen, it is given the controls as they are at once).
  window.findChild<QWidget*>(QStringLiteral("tableView_log_index"))->installEventFilter(this);
  downloadLog_->installEventFilter(this);
  pane_->setClipDownloadsEnabled(false);  // no link yet
  window.addControlsListener([this](const Controls& controls) {
    pane_->setClipDownloadsEnabled(controls.downloadVoice);
    if (auto* button = pane_->findChild<QPushButton*>(QStringLiteral("button_download_dive")))
      button->setEnabled(controls.downloadLog);
  });
  diveArea_->setVisible(!window.findChild<QWidget*>(QStringLiteral("tableView_log_index"))->isHidden());
  bar_->setVisible(diveArea_->isVisibleTo(&window));

  // Along the window: Play/Stop after the voice list's row of buttons (and
  // a batch's Stop under them), the dive pane's buttons after the dive
  // log's (they come last by creation).
  if (auto* stopBatch = window.findChild<QPushButton*>(QStringLiteral("button_stop_batch"))) {
    if (auto* play = bar_->findChild<QPushButton*>(QStringLiteral("button_play_clip")))
      QWidget::setTabOrder(stopBatch, play);
  }

  // A list that grows by a row every few milliseconds (the dive walk) is
  // shown anew at most this often, not once per row.
  refreshTimer_->setSingleShot(true);
  refreshTimer_->setInterval(kRefreshCoalesceMs);
  connect(refreshTimer_, &QTimer::timeout, this, [this] { refresh(); });
  // Clips saved or removed from outside (a file manager) show too.
  connect(voiceWatch_, &QFileSystemWatcher::directoryChanged, this, [this] {
    voiceListingStale_ = true;
    listsChanged();
  });
  if (auto* stopBatch = window.findChild<QPushButton*>(QStringLiteral("button_stop_batch"))) {
    stopBatch_ = stopBatch;
    stopBatch->installEventFilter(this);
  }

  addExportActions(shell);
  refresh();
}

DiveViewController::~DiveViewController() {
  // The callback holds this object's pointer, so it is taken out before the notes go away.
  window_.setRowNote(TableId::Voice, nullptr);
  // The bar uses the player: it goes first.
  delete bar_;
  // Takes the label and the pane with it, as the stacked widget became their parent.
  delete diveArea_;
}

// The actions belong to this object, so they exist and can be triggered even when there is no Quit
// action or it sits in no menu; they are then just not listed.
void DiveViewController::addExportActions(QtShell& shell) {
  exportLogbook_ = new QAction(uiText("menu_export_logbook"), this);
  exportLogbook_->setObjectName(QStringLiteral("action_export_logbook"));
  exportLogbook_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  connect(exportLogbook_, &QAction::triggered, this, [this] { exportLogbook(); });
  exportDive_ = new QAction(uiText("menu_export_dive"), this);
  exportDive_->setObjectName(QStringLiteral("action_export_dive"));
  connect(exportDive_, &QAction::triggered, this, [this] { exportSelectedDive(); });
  QMenu* file = shell.quitAction() ? menuOf(shell.quitAction()) : nullptr;
  if (!file) return;
  // Before the separator above Quit.
  const QList<QAction*> actions = file->actions();
  // In a menu of five entries this is entry 3, the one just above the last. With a single entry
  // the new ones go above Quit itself. Each insertion goes before the same action, so they end up
  // in the order of the calls.
  QAction* before = actions.size() >= 2 ? actions[actions.size() - 2] : shell.quitAction();
  file->insertAction(before, exportLogbook_);
  file->insertAction(before, exportDive_);
  file->insertSeparator(before);
}

bool DiveViewController::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == stopBatch_ && (type == QEvent::ShowToParent || type == QEvent::HideToParent)) {
    // A batch selects each row it downloads; once it ends the selection
    // goes back to the rows the user had.
    if (type == QEvent::ShowToParent) {
      rowsBeforeBatch_ = {controller_.selectedRow(TableId::Voice), controller_.selectedRow(TableId::Log)};
    } else if (rowsBeforeBatch_) {
      const auto [voice, dive] = *rowsBeforeBatch_;
      rowsBeforeBatch_.reset();
      QTimer::singleShot(0, this, [this, voice, dive] {
        if (voice < controller_.rowCount(TableId::Voice)) controller_.selectRow(TableId::Voice, voice);
        if (dive < controller_.rowCount(TableId::Log)) controller_.selectRow(TableId::Log, dive);
      });
    }
    return false;
  }
  if (watched != downloadLog_ && (type == QEvent::ShowToParent || type == QEvent::HideToParent)) {
    const bool shown = type == QEvent::ShowToParent;
    diveArea_->setVisible(shown);
    bar_->setVisible(shown);
  }
  return false;
}

std::vector<std::string> DiveViewController::rows(TableId table) const {
  std::vector<std::string> out;
  const int count = controller_.rowCount(table);
  // A negative count is taken as zero; cast to size_t as it is, it would ask for a huge reserve.
  out.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int row = 0; row < count; ++row) out.push_back(controller_.rowText(table, row));
  return out;
}

// A path from here does not mean that the file is there. Callers check with fileExists() before
// they use it.
std::optional<std::string> DiveViewController::savedPath(TableId table, int row) const {
  // The path the row's download writes, as the controller keeps it.
  std::string path = controller_.rowFilePath(table, row);
  if (path.empty()) return std::nullopt;
  return path;
}

// A running timer is not started again, so a steady stream of rows can't put the refresh off: with
// a row every 5 ms, the first starts the 100 ms and about 20 rows share one refresh.
void DiveViewController::listsChanged() {
  // The selection comes back after the reset: look once it has, and once
  // for a burst of resets.
  if (!refreshTimer_->isActive()) refreshTimer_->start();
}

void DiveViewController::refresh() {
  refreshTimer_->stop();
  const DataPaths paths = controller_.paths();
  const std::vector<std::string> voiceRows = rows(TableId::Voice);
  updateDiveSpans();
  if (!paths.voiceFolder.empty() && voiceWatch_->directories().isEmpty())
    voiceWatch_->addPath(toQt(paths.voiceFolder));  // once the folder is made
  if (voiceListingStale_ && !paths.voiceFolder.empty()) {
    voiceListing_ = ListSavedClips(paths.voiceFolder).clips;
    voiceListingStale_ = false;
  }
  clips_ = ListClips(voiceRows, paths.voiceFolder, voiceListing_);

  std::vector<std::string> notes(voiceRows.size());
  for (const ListedClip& clip : clips_) {
    if (clip.voiceRow < 0) continue;
    const int dive = DiveOfClip(clip.clip, spans_);
    if (dive >= 0) notes[clip.voiceRow] = uiText("voice_row_dive").arg(toQt(spanRows_[size_t(dive)].text)).toStdString();
  }
  // Told only when a note changed: every row's would repaint the list.
  if (notes != voiceNotes_) {
    voiceNotes_ = std::move(notes);
    window_.rowNotesChanged(TableId::Voice);
  }
  showSelectedDive();
  showSelectedClip();
}

// Brings spanRows_ in line with the log list, keeping what is known of old rows, then fills spans_
// with one entry per row, at the same index.
void DiveViewController::updateDiveSpans() {
  const size_t now = static_cast<size_t>(std::max(0, controller_.rowCount(TableId::Log)));
  const size_t had = spanRows_.size();
  const auto text = [this](size_t row) { return controller_.rowText(TableId::Log, static_cast<int>(row)); };
  // Rows the instrument sent do not change in place: the ends and the
  // middle of the rows known tell rows added at either end from a new list.
  const auto keptAt = [&](size_t offset) {
    // With 5 known rows this compares 0, 2 and 4; if two were added in front, the offset is 2 and
    // they are held against rows 2, 4 and 6. It needs at least one known row, or had - 1 would
    // wrap, so both callers test had > 0 first.
    for (size_t row : {size_t(0), had / 2, had - 1})
      if (spanRows_[row].text != text(row + offset)) return false;
    return true;
  };
  // Starts out stale, which makes the loop below work out its span.
  const auto fresh = [&](size_t row) { return DiveRowSpan{text(row), {}, {}, true}; };
  // Covers an unchanged list too: with equal counts nothing is added.
  if (had > 0 && now >= had && keptAt(0)) {
    for (size_t row = had; row < now; ++row) spanRows_.push_back(fresh(row));
  } else if (had > 0 && now > had && keptAt(now - had)) {
    // Collected first and inserted in one go, so the known rows move back only once and keep their
    // spans.
    std::vector<DiveRowSpan> added;
    for (size_t row = 0; row < now - had; ++row) added.push_back(fresh(row));
    spanRows_.insert(spanRows_.begin(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  } else {
    // A shorter or different list starts over. Spans read from files are still in savedSpans_, so
    // those files need no second read.
    spanRows_.clear();
    for (size_t row = 0; row < now; ++row) spanRows_.push_back(fresh(row));
  }
  // The span of each dive: from its file when saved (the controller's mark,
  // no look at the disk per row), else from its row; worked out again only
  // for a row that is new, saved since, or whose file was written again.
  spans_.resize(now);
  for (size_t row = 0; row < now; ++row) {
    DiveRowSpan& known = spanRows_[row];
    std::string path = controller_.savedFilePath(TableId::Log, static_cast<int>(row));
    // A row that has just been saved goes from an empty path to a real one, so its span now comes
    // from the file.
    if (known.stale || path != known.path) {
      std::optional<DiveSpan> span;
      if (!path.empty()) span = savedSpan(path);
      // A file that gives no span falls back to the row's text, which may give none either.
      known.span = span ? span : DiveSpanOfRow(known.text);
      known.path = std::move(path);
      known.stale = false;
    }
    spans_[row] = known.span;
  }
}

// A failure is remembered as well: a file without a usable span is not tried again until
// forgetFile() drops it.
std::optional<DiveSpan> DiveViewController::savedSpan(const std::string& path) {
  // Read once per file; a download that writes it again drops it here.
  auto known = savedSpans_.find(path);
  if (known != savedSpans_.end()) return known->second;
  // This replaces the one file diveFile() holds, so the dive on show may have to be read again
  // afterwards.
  const DiveCsvRead& read = diveFile(path);
  const std::optional<DiveSpan> span = read.ok() ? DiveSpanOf(read.dive) : std::nullopt;
  savedSpans_[path] = span;
  return span;
}

// The reference points into readFile_ and is overwritten by a call with another path, so use it
// before the next one. A failed read is kept too.
const DiveCsvRead& DiveViewController::diveFile(const std::string& path) {
  if (readPath_ != path) {
    readFile_ = ReadDiveCsvFile(path);
    readPath_ = path;
  }
  return readFile_;
}

// Drops the file from all three caches. The stale mark is needed because the path stays the same
// when a file is written again. Paths are compared as text, so the caller's has to be spelled as
// the controller gives it.
void DiveViewController::forgetFile(const std::string& path) {
  savedSpans_.erase(path);
  for (DiveRowSpan& row : spanRows_)
    if (row.path == path) row.stale = true;
  if (readPath_ == path) readPath_.clear();
}

void DiveViewController::showSelectedDive() {
  const int row = controller_.selectedRow(TableId::Log);
  // Off until a file was read well, so the early return and an unreadable file both leave the
  // export disabled.
  exportDive_->setEnabled(false);
  if (row < 0 || row >= controller_.rowCount(TableId::Log)) {
    diveArea_->setCurrentWidget(noDive_);
    return;
  }
  diveArea_->setCurrentWidget(pane_);
  const std::string title = controller_.rowText(TableId::Log, row);
  DiveViewModel view;
  view.title = title;
  view.logRow = row;
  const std::string path = controller_.savedFilePath(TableId::Log, row);
  // Worked out before diveFile() runs, which sets readPath_ and would make this false every time.
  const bool reread = !path.empty() && readPath_ != path;
  if (!path.empty()) {
    const DiveCsvRead& read = diveFile(path);
    if (read.ok()) {
      // Replaces the whole view, so title and row are passed in again.
      view = DiveViewOf(read.dive, title, row, clips_);
      exportDive_->setEnabled(true);
    } else {
      // The pane gets the reason on each pass, but the log only when the file was really read.
      view.unreadable = read.error;
      if (reread) log(LogLevel::Warning, "dive view: %s: %s", path.c_str(), read.error.c_str());
    }
  }
  // The chart is built again only when what it shows changed: the lists
  // grow and reload far more often than the dive shown does.
  if (!reread && !shownFileChanged_ && sameDive(view, pane_->dive())) return;
  // Cleared only when the pane gets a dive, so a save made while no dive is selected still counts
  // at the next one.
  shownFileChanged_ = false;
  pane_->setDive(view);
}

// Points are compared by number only: a file written again with 300 other points in place of 300
// would look the same, which is why shownFileChanged_ goes round this check. The clips are
// compared one by one, and a different number of them counts as a difference.
bool DiveViewController::sameDive(const DiveViewModel& a, const DiveViewModel& b) {
  const auto clipsAlike = [](const ClipMarker& x, const ClipMarker& y) {
    return x.offsetSeconds == y.offsetSeconds && x.label == y.label && x.wavPath == y.wavPath &&
           x.voiceRow == y.voiceRow;
  };
  return a.saved == b.saved && a.title == b.title && a.logRow == b.logRow && a.unreadable == b.unreadable &&
         a.points.size() == b.points.size() &&
         std::equal(a.clips.begin(), a.clips.end(), b.clips.begin(), b.clips.end(), clipsAlike);
}

// A clip that is not on disk gets an empty path, but its row text is still handed to the bar.
void DiveViewController::showSelectedClip() {
  const int row = controller_.selectedRow(TableId::Voice);
  if (row < 0 || row >= controller_.rowCount(TableId::Voice)) {
    bar_->setClip({}, {});
    return;
  }
  const auto path = savedPath(TableId::Voice, row);
  bar_->setClip(path && fileExists(*path) ? *path : std::string(), controller_.rowText(TableId::Voice, row));
}

// The row is selected first because that can set the bar's clip too; play() comes last and has the
// final say. A marker without a row is played all the same.
void DiveViewController::playMarker(const ClipMarker& clip) {
  // The clip's row shows which clip the bar plays.
  if (clip.voiceRow >= 0 && clip.voiceRow < controller_.rowCount(TableId::Voice)) {
    controller_.selectRow(TableId::Voice, clip.voiceRow);
  }
  bar_->play(clip.wavPath, clip.label);
}

// The row has to be selected before the button is pressed, and a marker without a row can't be
// downloaded this way.
void DiveViewController::offerClipDownload(const ClipMarker& clip) {
  if (clip.voiceRow < 0 || clip.voiceRow >= controller_.rowCount(TableId::Voice)) return;
  controller_.selectRow(TableId::Voice, clip.voiceRow);
  const int answer = runMessageBox(window_, {.objectName = QStringLiteral("clipDownloadBox"),
                                             .title = messageBoxTitle(),
                                             .text = uiText("clip_download_offer"),
                                             .informative = toQt(clip.label),
                                             .buttons = {uiText("clip_download_yes"), uiText("clip_download_no")}});
  // Zero is the first button, the yes; any other answer leaves the clip alone.
  if (answer == 0) pressDownload("button_download_voice", "clip_download_unavailable");
}

// A click on a disabled button would do nothing and one on a hidden button would still act, so
// both cases end in a message instead.
void DiveViewController::pressDownload(const char* buttonName, const char* unavailableId) {
  auto* button = window_.findChild<QPushButton*>(QLatin1String(buttonName));
  if (button && button->isEnabled() && button->isVisible()) {
    button->click();
    return;
  }
  window_.messageBox(localized(unavailableId));
}

std::string DiveViewController::defaultExportPath() const {
  const std::filesystem::path voice(controller_.paths().voiceFolder);
  return (voice.parent_path() / "logbook.uddf").string();
}

void DiveViewController::exportLogbook() { runExport({}); }

// Only the file name is passed on, as the export looks for it in the log folder.
void DiveViewController::exportSelectedDive() {
  const auto path = savedPath(TableId::Log, controller_.selectedRow(TableId::Log));
  if (!path || !fileExists(*path)) return;
  runExport(std::filesystem::path(*path).filename().string());
}

void DiveViewController::exportDiveFile(const std::string& csvFileName) { runExport(csvFileName); }

void DiveViewController::runExport(const std::string& onlyDive) {
  if (exportRunner_->running()) return;
  std::string suggested = defaultExportPath();
  if (!onlyDive.empty()) {
    const std::string stem(DiveStampOf(onlyDive).value_or(onlyDive));
    suggested = (std::filesystem::path(suggested).parent_path() / (stem + ".uddf")).string();
  }
  std::string target;
  if (askExportPath_) {
    target = askExportPath_(suggested);
  } else {
    const QtMainLoop::ModalScope modal(window_.mainLoop());
    target = QFileDialog::getSaveFileName(&window_, uiText(onlyDive.empty() ? "export_dialog_title" : "export_dive_dialog_title"), toQt(suggested),
                                          uiText("export_dialog_filter"))
                 .toStdString();
  }
  if (target.empty()) return;

  const DataPaths paths = controller_.paths();
  LogbookExportRequest request;
  request.logFolder = paths.logFolder;
  request.voiceFolder = paths.voiceFolder;
  request.outputPath = target;
  request.instrument = {controller_.deviceExists() ? window_.label_type().text() : std::string(),
                        controller_.deviceExists() ? window_.label_serial_number().text() : std::string(),
                        controller_.deviceExists() ? window_.label_version().text() : std::string()};
  if (request.instrument.serialNumber.starts_with("SN.")) request.instrument.serialNumber.erase(0, 3);

  // Off the main thread; the window shows its progress and offers Cancel.
  exportRunner_->start(std::move(request), onlyDive, [this, target, onlyDive](const LogbookExportReport& report) {
    showExportReport(report, target, onlyDive);
  });
}

void DiveViewController::showExportReport(const LogbookExportReport& report, const std::string& target,
                                          const std::string& onlyDive) {
  if (report.cancelled) return;  // the user stopped it: nothing to say
  QString informative;
  if (report.ok()) {
    // The path goes in last, so a percent sign and digit in it can't be taken for one of the other
    // places.
    informative = uiText("export_done")
                      .arg(report.divesWritten)
                      .arg(report.clipsWritten)
                      .arg(report.clipsOnDives)
                      .arg(shownPath(target));
  } else {
    informative = uiText("export_failed").arg(report.busy ? uiText("export_busy") : toQt(localizedReason(report.error)));
  }
  // Skipped files are listed after a failure as well as after a success.
  if (!report.skipped.empty()) {
    informative += QStringLiteral("\n\n") + uiText("export_skipped");
    for (const SkippedFile& skipped : report.skipped)
      informative += QStringLiteral("\n") + toQt(skipped.name) + QStringLiteral(": ") + toQt(localizedReason(skipped.reason));
  }
  runMessageBox(window_, {.objectName = QStringLiteral("exportMessage"),
                          .title = messageBoxTitle(),
                          .icon = report.ok() ? QMessageBox::Information : QMessageBox::Warning,
                          .text = uiText(onlyDive.empty() ? (report.ok() ? "export_done_title" : "export_failed_title")
                                                          : (report.ok() ? "export_dive_done_title" : "export_dive_failed_title")),
                          .informative = informative,
                          .buttons = {QStringLiteral("OK")}});
}

void DiveViewController::downloadEnded(const Outcome& outcome) {
  if (!outcome.saved) return;
  // Our own save: the one file is read again, the rest stays as it was.
  if (outcome.kind == Outcome::Voice) {
    voiceListingStale_ = true;
  } else {
    forgetFile(outcome.path);
    shownFileChanged_ = true;
  }
  refresh();
}

}  // namespace bx
