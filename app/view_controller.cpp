/*
 * Joins the window to the link engine, the serial port, USB discovery and the batch. Presses and
 * selections go down to engine_; rows, outcomes and port events come back and update the lists,
 * the saved marks and the controls. Work from the port's hooks passes through post() to the main
 * loop, and each posted task ends in afterEvent(), which polls a running batch and works the
 * controls out afresh. The texts, numbers and file entries of a list are parallel vectors that
 * must grow and empty together. viewDidLoad() comes before viewDidAppear(), which reads the flags
 * it sets.
 */
#include "app/view_controller.h"

#include <algorithm>
#include <filesystem>

#include "app/control_rules.h"
#include "app/folders.h"
#include "app/open_failure_text.h"
#include "app/search_range.h"
#include "link/usb_discovery.h"
#include "platform/localized.h"
#include "platform/log.h"

namespace bx {

// The port's hooks use engine_ and receiveLoop_, so the port must not be opened before this
// constructor has finished.
ViewController::ViewController(Window& window, MainLoop& loop, ControllerOptions options)
    : window_(window),
      loop_(loop),
      options_(std::move(options)),
      port_(SerialPort::Hooks{
          [this] { post([this] { engine_.portOpening(); }); },
          [this] {
            // The text is built here, before posting, and travels with the task, so a later
            // failure cannot replace it while the task waits.
            post([this, text = openFailureMessage(port_.lastOpenFailure())] { engine_.portNotice(text); });
          },
          [this] {
            // Read before the receive loop runs: another port may be open by the time it returns,
            // and the engine needs to know which one the ended loop belonged to.
            const int generation = engine_.portGeneration();
            receiveLoop_.reciveThread();
            post([this, generation] { engine_.receiveLoopEnded(generation); });
          },
          // A command the line refused or did not take in time: the port has
          // logged the reason; the reply watchdog, which a lost reply meets,
          // leads the way back, as it always did for a refused write.
          [](const SerialWriteFailure&) {}}),
      engine_(loop_,
              LinkEngine::Hooks{[this](std::string_view command) { return port_.writeString(command); },
                                [this] { return portReady(); },
                                [this] { return port_.serialFileDescriptor() != -1; },
                                [this] { return deviceExist.load() != 0; },
                                [this](std::function<void()> task) { post(std::move(task)); }},
              *this),
      receiveLoop_(port_, engine_.payloadExpectation(), engine_.receiveSink()),
      controls_(window_) {
  if (!options_.today) {
    options_.today = [] {
      const CivilDate today = TodayLocal();
      return CalendarDay{today.year, today.month, today.day};
    };
  }
}

ViewController::~ViewController() {
  // The order matters. Dropping alive_ turns tasks still queued into no-ops; the starter thread is
  // joined before discovery_ goes, as it holds a plain pointer to it; and discovery goes before
  // the port closes, so that it cannot open the port again.
  alive_.reset();
  if (discoveryStarter_.joinable()) discoveryStarter_.join();
  discovery_.reset();
  port_.close();
  if (timer2_) loop_.stopTimer(timer2_);
  if (appearTimer_) loop_.stopTimer(appearTimer_);
}

void ViewController::post(std::function<void()> task) {
  // The task carries its own weak reference and tests it before touching any member, since the
  // loop may run it after this controller is gone.
  loop_.post([this, alive = aliveWeak_, task = std::move(task)] {
    if (!alive.lock()) return;
    task();
    afterEvent();
  });
}

void ViewController::downloadEnded(const Outcome& outcome) {
  if (outcome.saved) markSaved(outcome.kind == Outcome::Voice ? TableId::Voice : TableId::Log, outcome.path);
  if (outcome.kind == Outcome::Log && outcome.saved) instruments_.diveSaved(outcome.path);
  if (options_.downloadEnded) options_.downloadEnded(outcome);
  // The batch hears of the outcome last, when the row marks and the instrument records already
  // include the saved file.
  batchDownloadEnded(outcome);
}

void ViewController::identified(const Identity& identity) {
  const std::string& text = identity.serialNumber;
  // "SN.12345" is stored as "12345"; a serial number without the prefix is kept whole.
  const std::string serial = text.starts_with("SN.") ? text.substr(3) : text;
  instruments_.identified(InstrumentStoreFolder(paths().logFolder), {identity.model, serial, identity.version});
}

void ViewController::portLost() {
  batchLinkLost();
  if (options_.linkClosed) options_.linkClosed();
}

// ---- life cycle ------------------------------------------------------------

void ViewController::viewDidLoad() {
  // Both flags are set before the discovery thread starts, because that thread shares them and
  // viewDidAppear() waits for initialRunning to clear.
  initialRunning.store(!options_.examineAttachedAtStartup);
  deviceExist.store(0);
  window_.setDelegate(this);

  window_.label_com_number().setText(localized("Disconnect"));
  engine_.portNotice(localized("label_poweron_message"));
  window_.button_reconnect().setTitle(localized("button_reconnect"));
  window_.label_index_search_range().setText(localized("label_index_search_range"));
  window_.label_recorded_voice().setText(localized("label_recorded_voice"));
  window_.button_download_voice().setTitle(localized("button_download_voice"));
  window_.label_dive_log().setText(localized("label_dive_log"));
  window_.button_download_log().setTitle(localized("button_download_log"));
  setUpBatchControls();

  auto& combo = window_.comboBox_index_search_range();
  combo.removeAllItems();
  for (int i = 0; i < 6; ++i) combo.addItem(localized("comboBox_index_search_range" + std::to_string(i)));
  // The search date is worked out from the selected item's text, so an item must be selected
  // before the call below.
  combo.selectItem(0);
  SetIndexSearchDatatime();

  window_.label_voice_index().setText("");
  window_.label_log_index().setText("");

  items_voice_index.clear();
  items_voice_index_number.clear();
  items_log_index.clear();
  items_log_index_number.clear();

  applyControls();
  // Without its folders the program leaves here with status 1, before the timer or discovery has
  // started.
  if (!CreateFolder()) {
    loop_.exit(1);
    return;
  }
  timer2_ = loop_.startTimer(1000, [this] { timer2Call(); });
  if (options_.registry) {
    discovery_ = std::make_unique<UsbDiscovery>(
        *options_.registry,
        DiscoverySettings{options_.vendorId, options_.productId, options_.discoveryPauseMs},
        [this](const std::string& path, unsigned baud) { return openSerialPort(path, baud); }, deviceExist,
        initialRunning);
    UsbDiscovery* discovery = discovery_.get();
    discoveryStarter_ = std::thread([discovery] { discovery->InitDevice(); });
  } else {
    // With no registry there is no scan to clear the flag, and viewDidAppear() would otherwise
    // wait out its full limit.
    initialRunning.store(false);
  }
  log(LogLevel::Info, "viewDidLoad end..");
}

void ViewController::viewWillAppear() { window_.setDelegate(this); }

void ViewController::viewDidAppear() {
  // The start-up scan runs on the discovery worker; the check means
  // something only once that scan has counted what is attached, so wait for
  // it (it examines nothing, so it takes milliseconds; at most 3 s).
  if (!initialRunning.load()) {
    checkAlreadyAttached();
    return;
  }
  appearTimer_ = loop_.startTimer(20, [this] {
    // The tick is counted only while the scan still runs; the 150th such tick, 150 times 20 ms or
    // 3 s, goes on to the check regardless.
    if (initialRunning.load() && ++appearChecks_ < 150) return;
    loop_.stopTimer(appearTimer_);
    appearTimer_ = 0;
    checkAlreadyAttached();
  });
}

void ViewController::checkAlreadyAttached() {
  if (deviceExist.load() != 0) {
    messageBox(localized("benthovox_already_exist"));
    loop_.exit(1);
  }
}

bool ViewController::processingNow() const { return engine_.processingNow(); }

// A running batch refuses the close with a message; a single download refuses it silently.
bool ViewController::windowShouldClose() {
  if (batchRunning()) {
    window_.messageBox(localized("batch_quit_refused"));
    return false;
  }
  return !processingNow();
}

// ---- tables and combo box --------------------------------------------------

int ViewController::numberOfRowsInTableView(TableId table) { return rowCount(table); }

std::string ViewController::objectValueForTableColumn(TableId table, int row) { return rowText(table, row); }

int ViewController::rowCount(TableId table) const {
  return static_cast<int>(table == TableId::Voice ? items_voice_index.size() : items_log_index.size());
}

std::string ViewController::rowText(TableId table, int row) const {
  const auto& items = table == TableId::Voice ? items_voice_index : items_log_index;
  // A row of -1, meaning no selection, gives an empty text, so callers can pass selectedRow() on
  // unchecked.
  if (row < 0 || static_cast<size_t>(row) >= items.size()) return "";
  return items[static_cast<size_t>(row)];
}

int ViewController::rowNumber(TableId table, int row) const {
  const auto& texts = table == TableId::Voice ? items_voice_index : items_log_index;
  const auto& numbers = table == TableId::Voice ? items_voice_index_number : items_log_index_number;
  // If texts and numbers ever differ in length, no number can be matched to a row, and -1 is
  // returned rather than a neighbour's number.
  if (row < 0 || static_cast<size_t>(row) >= numbers.size() || numbers.size() != texts.size()) return -1;
  return numbers[static_cast<size_t>(row)];
}

void ViewController::listCleared(TableId table) {
  // The file entries go before the reload below, which walks them to refresh the marks.
  rowFiles(table).clear();
  if (table == TableId::Voice) {
    items_voice_index.clear();
    items_voice_index_number.clear();
  } else {
    items_log_index.clear();
    items_log_index_number.clear();
  }
  reloadRows(table);
}

void ViewController::appendRow(TableId table, ListRow row) {
  auto& texts = table == TableId::Voice ? items_voice_index : items_log_index;
  auto& numbers = table == TableId::Voice ? items_voice_index_number : items_log_index_number;
  texts.push_back(std::move(row.text));
  numbers.push_back(row.number);
  // The new entry starts as not looked up, which is how refreshSavedMarks() finds it at the next
  // reload.
  rowFiles(table).push_back({std::move(row.filePath), false, false});
}

void ViewController::UpdateVoiceIndex(std::vector<ListRow> rows) {
  listCleared(TableId::Voice);
  for (ListRow& row : rows) appendRow(TableId::Voice, std::move(row));
  reloadRows(TableId::Voice);
  if (rowCount(TableId::Voice) > 0) {
    selectRow(TableId::Voice, 0);
    log(LogLevel::Debug, "UpdateVoiceIndex:comboBox_voice_index=%ld", static_cast<long>(selectedRow(TableId::Voice)));
  }
}

void ViewController::AddDiveLogIndex(ListRow row) {
  const bool wasEmpty = rowCount(TableId::Log) == 0;
  appendRow(TableId::Log, std::move(row));
  reloadRows(TableId::Log);
  // Only the row that ends an empty list is selected; later rows leave the user's choice alone.
  if (wasEmpty) {
    selectRow(TableId::Log, 0);
    log(LogLevel::Debug, "AddDiveLogIndex:select=%ld", static_cast<long>(selectedRow(TableId::Log)));
  }
}

void ViewController::diveWalkEnded() {
  if (rowCount(TableId::Log) > 0) reloadRows(TableId::Log);
}

TableView& ViewController::tableView(TableId table) const {
  return table == TableId::Voice ? window_.view_voice_index() : window_.view_log_index();
}

void ViewController::reloadRows(TableId table) {
  tableView(table).reloadData();
  // The dive walk reloads after every row: only the new ones are looked up.
  refreshSavedMarks(table, true);
}
int ViewController::selectedRow(TableId table) const { return tableView(table).selectedRow(); }
void ViewController::selectRow(TableId table, int row) { tableView(table).selectRow(row); }

bool ViewController::shouldEditTableColumn(TableId, int) { return false; }

void ViewController::tableViewSelectionDidChange(TableId table) {
  const bool voice = table == TableId::Voice;
  auto& view = voice ? window_.view_voice_index() : window_.view_log_index();
  auto& label = voice ? window_.label_voice_index() : window_.label_log_index();
  const int row = view.selectedRow();
  label.setText(objectValueForTableColumn(table, row));
  if (voice) {
    log(LogLevel::Debug, "SelectionDidChange:view_voice_index=%ld", static_cast<long>(row));
  } else {
    log(LogLevel::Debug, "SelectionDidChange:view_log_index=%ld", static_cast<long>(row));
  }
  applyControls();
}

void ViewController::comboBoxSelectionDidChange() {
  // While the engine is busy only the date changes; the lists keep their rows and are not asked
  // for again here.
  if (!engine_.idle()) {
    SetIndexSearchDatatime();
    return;
  }
  if (!engine_.quietFor(WaitingAction::SearchRange, [this] { comboBoxSelectionDidChange(); })) return;
  // The date is set before the reload, so that the new lists are cut at the range just chosen.
  SetIndexSearchDatatime();
  if (!engine_.idle()) return;
  engine_.reloadIndexes();
  applyControls();
}

void ViewController::SetIndexSearchDatatime() {
  const auto& combo = window_.comboBox_index_search_range();
  const int selected = combo.indexOfSelectedItem();
  // No selection gives an empty text, for which the date is 20220101. With "3 months" on 15
  // February 2025 the month becomes -1, then 11 of the year before, giving 20241115.
  const std::string text = selected >= 0 ? combo.itemText(selected) : std::string();
  const CalendarDay today = options_.today();
  engine_.setSearchDate(SearchDateFor(text, today.year, today.month, today.day));
}

void ViewController::action_button_reconnect() {
  // A "#kind" sent before the closing reply is in would take that reply as
  // its answer.
  if (!engine_.quietFor(WaitingAction::Reconnect, [this] { action_button_reconnect(); })) return;
  // With no port open Reconnect only says so in the log.
  engine_.reconnectPressed();
  applyControls();
}

void ViewController::action_button_download_voice() {
  // The press is a method of its own so that the controls are refreshed after each of its early
  // returns too.
  pressDownloadVoice();
  applyControls();
}

void ViewController::pressDownloadVoice() {
  if (!engine_.idle()) return;
  // Pressed before the reply to a closing "#detail" is in, the clip would
  // have that reply in front of its bytes and overshoot its count.
  if (!engine_.quietFor(WaitingAction::DownloadVoice, [this] { action_button_download_voice(); })) return;
  // The folders are made sure of at each press, as they may have been removed since start-up.
  if (!CreateFolder()) return;
  const int count = rowCount(TableId::Voice);
  const int row = selectedRow(TableId::Voice);
  if (count == 0 || row < 0 || row >= count) return;
  engine_.DownloadVoiceData(rowNumber(TableId::Voice, row), rowText(TableId::Voice, row), row);
}

void ViewController::action_button_download_log() {
  pressDownloadLog();
  applyControls();
}

void ViewController::pressDownloadLog() {
  if (!engine_.idle()) return;
  if (!engine_.quietFor(WaitingAction::DownloadLog, [this] { action_button_download_log(); })) return;
  if (!CreateFolder()) return;
  // Unlike the voice button, which does nothing without a selection, this one falls back to the
  // first dive.
  if (rowCount(TableId::Log) > 0 && selectedRow(TableId::Log) < 0) {
    reloadRows(TableId::Log);
    selectRow(TableId::Log, 0);
  }
  const long count = rowCount(TableId::Log);
  const long row = selectedRow(TableId::Log);
  if (count == 0 || row < 0) return;
  if (count <= row) {
    log(LogLevel::Error, "action_button_download_log:error:count=%ld,sel=%ld", count, row);
    return;
  }
  engine_.downloadDive(rowNumber(TableId::Log, static_cast<int>(row)));
}

// ---- serial channel --------------------------------------------------------

std::string ViewController::openSerialPort(const std::string& path, unsigned baud) {
  // The number is taken before the port opens, so a receive loop that starts during the call
  // already belongs to the new generation. An empty error means success, and only then is the
  // engine told.
  const int generation = engine_.nextPortGeneration();
  std::string error = port_.openSerialPort(path, baud);
  if (error.empty()) post([this, generation] { engine_.portOpened(generation); });
  return error;
}

// An open descriptor alone is not enough: without the read thread nobody would take in the reply
// to a command.
bool ViewController::portReady() const { return port_.serialFileDescriptor() != -1 && port_.readThreadRunning(); }

// ---- driver tick -----------------------------------------------------------

void ViewController::timer2Call() {
  engine_.timer2Call();
  // Worked out after the engine's tick, which may itself have started or ended something.
  isProcessing_ = batchRunning() || processingNow();
  if (options_.setIsProcessing) options_.setIsProcessing(isProcessing_);
  afterEvent();
}

// ---- controls --------------------------------------------------------------

void ViewController::afterEvent() {
  // The batch is polled first, so the controls show the state it has just moved to.
  if (batchRunning()) batch_->poll();
  applyControls();
}

void ViewController::linkChanged() {
  // The empty task is there for the afterEvent() that follows it: the controls are refreshed on a
  // later turn of the loop, not in the middle of the engine's own change.
  post([] {});
}

void ViewController::applyControls() {
  // Nothing is carried over from the last call; the whole control state comes from the link, the
  // lists and the batch as they are now, so extra calls do no harm.
  const LinkSnapshot link = snapshot();
  ListsView lists;
  lists.voiceRows = rowCount(TableId::Voice);
  lists.logRows = rowCount(TableId::Log);
  lists.divesHeld = link.divesHeld;
  lists.voiceSelection = rowText(TableId::Voice, selectedRow(TableId::Voice));
  lists.logSelection = rowText(TableId::Log, selectedRow(TableId::Log));
  const BatchView batch{batchRunning(), batch_ && batch_->stopRequested(), batchProgressText_};
  controls_.apply(controlsFor(link, lists, batch));
}

// ---- folders and messages --------------------------------------------------

bool ViewController::CreateFolder() {
  // An empty answer from the hook counts as none given, and the user's own Downloads folder is
  // used.
  const std::string downloads = options_.downloadsFolder ? options_.downloadsFolder() : std::string();
  DataPaths paths = engine_.paths();
  const bool made =
      CreateDataFolders(paths, downloads.empty() ? std::nullopt : std::optional<std::string>(downloads),
                        [this](const std::string& text) {
                          folderFailure_ = text;
                          messageBox(text);
                        });
  // The engine gets the paths even when making a folder failed; callers must go by the returned
  // value.
  engine_.setPaths(std::move(paths));
  return made;
}

void ViewController::messageBox(const std::string& text) {
  // A batch may take the message for itself, and then no box is shown.
  if (batchTakesMessage(text)) return;
  window_.messageBox(text);
}

// ---- saved marks -----------------------------------------------------------

std::string ViewController::savedFilePath(TableId table, int row) {
  const auto& files = rowFiles(table);
  // When the entries and the rows differ in number the answer is empty, since a path might belong
  // to another row.
  if (row < 0 || static_cast<size_t>(row) >= files.size() || files.size() != static_cast<size_t>(rowCount(table))) {
    return "";
  }
  const RowFile& file = files[static_cast<size_t>(row)];
  return file.saved ? file.path : "";
}

// Gives the path whether or not the file is there; savedFilePath() gives it only for a row marked
// as saved.
std::string ViewController::rowFilePath(TableId table, int row) {
  const auto& files = rowFiles(table);
  if (row < 0 || static_cast<size_t>(row) >= files.size()) return "";
  return files[static_cast<size_t>(row)].path;
}

// With seven rows of which the first five were looked up, the backward walk stops at row 5 and
// only rows 5 and 6 cost a look at the disk. With onlyNewRows false each row is looked up again,
// so a mark can also be taken away.
void ViewController::refreshSavedMarks(TableId table, bool onlyNewRows) {
  std::vector<RowFile>& files = rowFiles(table);
  // Rows are only appended (or all cleared): those not looked up yet are
  // the last ones, found without a walk over every row.
  size_t row = onlyNewRows ? files.size() : 0;
  while (onlyNewRows && row > 0 && !files[row - 1].looked) --row;
  int first = -1, last = -1;
  for (; row < files.size(); ++row) {
    RowFile& file = files[row];
    std::error_code error;
    // The error argument keeps a failed lookup from throwing; such a file counts as not saved.
    const bool saved = !file.path.empty() && std::filesystem::is_regular_file(file.path, error);
    file.looked = true;
    if (saved == file.saved) continue;
    file.saved = saved;
    if (first < 0) first = static_cast<int>(row);
    last = static_cast<int>(row);
  }
  // Only the rows whose mark changed are told: each row told is asked for
  // again, and a list may hold a lifetime of dives.
  if (first < 0) return;
  // One call covers the span: changes at rows 2 and 9 are told as 2 to 9.
  window_.savedMarksChanged(table, first, last);
}

// A download that ended saved its one file: the rows that name it are
// marked without a look at the disk for every row (a failed one leaves the
// files as they were).
void ViewController::markSaved(TableId table, const std::string& path) {
  std::vector<RowFile>& files = rowFiles(table);
  for (size_t row = 0; row < files.size(); ++row) {
    RowFile& file = files[row];
    // The loop does not stop at the first match, because several rows may name the same file; rows
    // already marked are not told again.
    if (file.path != path || file.saved) continue;
    file.saved = true;
    file.looked = true;
    window_.savedMarksChanged(table, static_cast<int>(row), static_cast<int>(row));
  }
}

}  // namespace bx
