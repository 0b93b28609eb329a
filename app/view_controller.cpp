#include "app/view_controller.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "app/control_rules.h"
#include "app/folders.h"
#include "app/link_loss_message.h"
#include "app/open_failure_text.h"
#include "app/search_range.h"
#include "divelog/dive_log_download.h"
#include "divelog/dive_log_index.h"
#include "link/usb_discovery.h"
#include "platform/localized.h"
#include "platform/log.h"
#include "protocol/commands.h"
#include "voice/voice_download.h"
#include "voice/voice_index.h"

namespace bx {

ViewController::ViewController(Window& window, MainLoop& loop, ControllerOptions options)
    : window_(window),
      loop_(loop),
      options_(std::move(options)),
      port_(SerialPort::Hooks{
          [this] {
            post([this] {
              identity_ = {};
              window_.label_poweron_message().setText(localized("open_serial_port"));
            });
          },
          [this] {
            post([this, text = openFailureMessage(port_.lastOpenFailure())] {
              window_.label_poweron_message().setText(text);
            });
          },
          [this] {
            const int generation = linkGeneration_.load();
            receiveLoop_.reciveThread();
            post([this, generation] { receiveLoopEnded(generation); });
          },
          // A command the line refused or did not take in time: the port has
          // logged the reason; the reply watchdog, which a lost reply meets,
          // leads the way back, as it always did for a refused write.
          [](const SerialWriteFailure&) {}}),
      receiveLoop_(port_, state_, *this),
      driverTick_(*this),
      identification_(*this),
      voiceIndex_(std::make_unique<VoiceIndex>(*this)),
      voiceDownload_(std::make_unique<VoiceDownload>(*this)),
      diveLogIndex_(std::make_unique<DiveLogIndex>(*this)),
      diveLogDownload_(std::make_unique<DiveLogDownload>(*this)),
      controls_(window_) {
  if (!options_.today) {
    options_.today = [] {
      const CivilDate today = TodayLocal();
      return CalendarDay{today.year, today.month, today.day};
    };
  }
}

ViewController::~ViewController() {
  alive_.reset();
  if (discoveryStarter_.joinable()) discoveryStarter_.join();
  discovery_.reset();
  port_.close();
  if (timer1_) loop_.stopTimer(timer1_);
  if (timer2_) loop_.stopTimer(timer2_);
  if (appearTimer_) loop_.stopTimer(appearTimer_);
  if (closingReplyTimer_) loop_.stopTimer(closingReplyTimer_);
}

void ViewController::post(std::function<void()> task) {
  loop_.post([this, alive = aliveWeak_, task = std::move(task)] {
    if (!alive.lock()) return;
    task();
    afterEvent();
  });
}

void ViewController::onMain(std::function<void()> task) {
  if (loop_.isMainThread()) {
    task();
    applyControls();
  } else {
    post(std::move(task));
  }
}

void ViewController::notifyDownloadEnded(const DownloadOutcome& outcome) {
  onMain([this, outcome] {
    refreshSavedMarks(outcome.kind == DownloadOutcome::Voice ? TableId::Voice : TableId::Log);
    if (outcome.kind == DownloadOutcome::Log && outcome.saved) instruments_.diveSaved(outcome.path);
    if (options_.downloadEnded) options_.downloadEnded(outcome);
    batchDownloadEnded(outcome);
  });
}

// ---- life cycle ------------------------------------------------------------

void ViewController::viewDidLoad() {
  initialRunning.store(!options_.examineAttachedAtStartup);
  deviceExist.store(0);
  window_.setDelegate(this);

  window_.label_com_number().setText(localized("Disconnect"));
  window_.label_poweron_message().setText(localized("label_poweron_message"));
  window_.button_reconnect().setTitle(localized("button_reconnect"));
  window_.label_index_search_range().setText(localized("label_index_search_range"));
  window_.label_recorded_voice().setText(localized("label_recorded_voice"));
  window_.button_download_voice().setTitle(localized("button_download_voice"));
  window_.label_dive_log().setText(localized("label_dive_log"));
  window_.button_download_log().setTitle(localized("button_download_log"));
  setUpBatchControls();

  window_.pictureBox_set_benthovox2().setHidden(false);
  window_.label_poweron_message().setHidden(false);
  window_.label_recorded_voice().setHidden(true);
  window_.button_download_voice().setHidden(true);
  window_.label_dive_log().setHidden(true);
  window_.button_download_log().setHidden(true);
  window_.progressBar_cdc().setHidden(true);

  auto& combo = window_.comboBox_index_search_range();
  combo.removeAllItems();
  for (int i = 0; i < 6; ++i) combo.addItem(localized("comboBox_index_search_range" + std::to_string(i)));
  combo.selectItem(0);
  SetIndexSearchDatatime();

  window_.label_voice_index().setText("");
  window_.label_log_index().setText("");
  window_.label_voice_index().setHidden(true);
  window_.label_log_index().setHidden(true);
  window_.tableView_voice_index().setHidden(true);
  window_.tableView_log_index().setHidden(true);

  items_voice_index.clear();
  items_voice_index_number.clear();
  items_log_index.clear();
  items_log_index_number.clear();

  applyControls();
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

bool ViewController::processingNow() const {
  return state_.g_voice_transfer_active.load() == 1 && state_.g_serial_port_status.load() == CONNECTED_IDLE &&
         deviceExist.load() != 0;
}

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
  if (row < 0 || static_cast<size_t>(row) >= items.size()) return "";
  return items[static_cast<size_t>(row)];
}

int ViewController::rowNumber(TableId table, int row) const {
  const auto& texts = table == TableId::Voice ? items_voice_index : items_log_index;
  const auto& numbers = table == TableId::Voice ? items_voice_index_number : items_log_index_number;
  if (row < 0 || static_cast<size_t>(row) >= numbers.size() || numbers.size() != texts.size()) return -1;
  return numbers[static_cast<size_t>(row)];
}

void ViewController::clearRows(TableId table) {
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

void ViewController::appendRow(TableId table, std::string text, int number, std::string filePath) {
  auto& texts = table == TableId::Voice ? items_voice_index : items_log_index;
  auto& numbers = table == TableId::Voice ? items_voice_index_number : items_log_index_number;
  texts.push_back(std::move(text));
  numbers.push_back(number);
  rowFiles(table).push_back({std::move(filePath), false, false});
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
  if (state_.g_serial_port_status.load() != CONNECTED_IDLE) {
    SetIndexSearchDatatime();
    return;
  }
  if (!linkQuietFor(WaitingAction::SearchRange, [this] { comboBoxSelectionDidChange(); })) return;
  if (state_.g_serial_port_status.load() != CONNECTED_IDLE) {
    SetIndexSearchDatatime();
    return;
  }
  SetIndexSearchDatatime();
  // Awaited as the first load awaits it: a reply that never completes is
  // given up on by the reply watchdog.
  state_.g_serial_port_status.store(RX_VOICE_INDEX);
  state_.g_receive_data_type_is_voice_record.store(eSERIAL_RX_VOICE_INDEX);
  state_.g_auto_index_update.store(1);
  clearRows(TableId::Voice);
  clearRows(TableId::Log);
  if (!writeString(cmd::kVoiceIndex)) {
    messageBox("Benthovox power is off");
    state_.g_auto_index_update.store(0);
  }
  applyControls();
}

void ViewController::SetIndexSearchDatatime() {
  const auto& combo = window_.comboBox_index_search_range();
  const int selected = combo.indexOfSelectedItem();
  const std::string text = selected >= 0 ? combo.itemText(selected) : std::string();
  const CalendarDay today = options_.today();
  state_.g_index_search_date.store(SearchDateFor(text, today.year, today.month, today.day));
}

void ViewController::action_button_reconnect() {
  // A "#kind" sent before the closing reply is in would take that reply as
  // its answer.
  if (!linkQuietFor(WaitingAction::Reconnect, [this] { action_button_reconnect(); })) return;
  // With no port open Reconnect only says so in the log.
  state_.g_serial_port_status.store(SERIAL_DISCONNECTED);
  Reconnect();
  applyControls();
}

// ---- serial channel --------------------------------------------------------

std::string ViewController::openSerialPort(const std::string& path, unsigned baud) {
  linkGeneration_.fetch_add(1);
  std::string error = port_.openSerialPort(path, baud);
  // A port opened again (a replug) is identified as the first one was: the
  // tick starts at the initial state. The first open finds it there already,
  // and the tick may have moved on from it.
  if (error.empty() && state_.g_serial_port_status.load() != SERIAL_PORT_INITIAL) {
    state_.g_auto_index_update.store(0);
    state_.g_receive_data_type_is_voice_record.store(eSERIAL_RX_RESPONSE);
    state_.g_log_transfer_mode.store(kLogTransferIndex);
    state_.g_serial_port_status.store(SERIAL_PORT_INITIAL);
  }
  return error;
}

bool ViewController::writeString(std::string_view command) { return port_.writeString(command); }

bool ViewController::portReady() const { return port_.serialFileDescriptor() != -1 && port_.readThreadRunning(); }

void ViewController::Reconnect() {
  if (port_.serialFileDescriptor() == -1) {
    log(LogLevel::Warning, "Reconnect:serialFileDescriptor -1.");
    return;
  }
  // A fresh start: "Disconnect" or the reason of a failure gives way to the
  // lists, and the identity is asked for again.
  onMain([this] {
    identity_ = {};
    showConnectedLayout();
  });
  state_.g_serial_port_status.store(TRY_CONNECT_RX_KIND);
  state_.g_receive_data_type_is_voice_record.store(eSERIAL_RX_RESPONSE);
  state_.g_auto_index_update.store(1);
  writeString(cmd::kKind);
}

void ViewController::sendClosingDetail() {
  closingReplyPending_.store(true);
  if (!writeString(cmd::kDetail)) {
    closingReplyPending_.store(false);
    postMessageBox("Benthovox power is off");
  }
  post([this] { armClosingReplyTimer(); });
}

// The one rule for a closing reply that never comes: after half a second it
// is taken as lost, for every waiter alike (actions, the rest check of the
// command line, the controls).
void ViewController::armClosingReplyTimer() {
  constexpr int kClosingReplyMs = 500;
  if (closingReplyTimer_) loop_.stopTimer(closingReplyTimer_);
  closingReplyTimer_ = 0;
  if (!closingReplyPending_.load()) {
    closingReplySettled();
    return;
  }
  closingReplyTimer_ = loop_.startTimer(kClosingReplyMs, [this] {
    if (closingReplyPending_.exchange(false)) {
      log(LogLevel::Warning, "closing #detail: no reply after %d ms", kClosingReplyMs);
    }
    closingReplySettled();
  });
}

void ViewController::closingReplySettled() {
  if (closingReplyTimer_) loop_.stopTimer(closingReplyTimer_);
  closingReplyTimer_ = 0;
  if (closingReplyPending_.load()) return;
  runWaitingActions();
  afterEvent();
}

void ViewController::runWaitingActions() {
  while (!waitingActions_.empty() && linkAtRest()) {
    std::function<void()> action = std::move(waitingActions_.front().run);
    waitingActions_.pop_front();
    runningWaitingAction_ = true;
    action();
    runningWaitingAction_ = false;
  }
}

bool ViewController::linkAtRest() const {
  const SharedState& s = state_;
  return s.g_serial_port_status.load() == CONNECTED_IDLE && s.g_auto_index_update.load() == 0 &&
         !closingReplyPending() && timer1_ == 0 && s.g_voice_transfer_active.load() == 0 &&
         s.g_log_transfer_mode.load() == kLogTransferIndex;
}

bool ViewController::linkQuietFor(WaitingAction action, std::function<void()> retry) {
  // An action taken from the queue asks again: it goes ahead of those behind it.
  if (!closingReplyPending_.load() && (waitingActions_.empty() || runningWaitingAction_)) return true;
  // Pressed again, an action keeps its place; a different one queues behind it.
  for (auto& waiting : waitingActions_) {
    if (waiting.action == action) {
      waiting.run = std::move(retry);
      return false;
    }
  }
  waitingActions_.push_back({action, std::move(retry)});
  if (!closingReplyPending_.load()) runWaitingActions();
  return false;
}

// ---- driver tick -----------------------------------------------------------

void ViewController::timer2Call() {
  driverTick_.timer2Call();
  // Actions queued behind a transfer run once the link is at rest again.
  runWaitingActions();
  isProcessing_ = batchRunning() || processingNow();
  if (options_.setIsProcessing) options_.setIsProcessing(isProcessing_);
  afterEvent();
}

void ViewController::showConnectedLayout() { bx::showConnectedLayout(window_); }

void ViewController::showDisconnected() { window_.label_com_number().setHidden(false); }

// ---- the link failing ------------------------------------------------------

void ViewController::receiveLoopEnded(int generation) {
  // A loop ended by opening the next port is no loss of the new link; a
  // transfer the old one carried still ends.
  if (generation != linkGeneration_.load()) {
    endTransfersInFlight("recive_fail");
    return;
  }
  log(LogLevel::Warning, "serial port closed: the link to the instrument is lost.");
  instrumentGone();
  batchLinkLost();
  if (options_.linkClosed) options_.linkClosed();
}

void ViewController::endTransfersInFlight(const char* messageKey) {
  SharedState& s = state_;
  if (timer1_ != 0) {
    // The clip ends through the voice watchdog's own give-up, now rather
    // than after its stall time: no more bytes can come.
    s.g_voice_idle_ticks.store(1 << 20);
    timer1Call();
    stopTimer1();
  } else if (s.g_serial_port_status.load() == TRY_RX_VOICE_WAIT && s.g_voice_retry_count.load() > 0) {
    // A retry waiting for its wait level: its staging file is held still.
    CloseVoiceBinary();
    s.g_voice_retry_count.store(0);
    messageBox(localized(messageKey));
    notifyDownloadEnded({DownloadOutcome::Voice, false, {}, localized(messageKey)});
  }
  if (s.g_log_transfer_mode.load() == kLogTransferDownload) {
    // The CSV is written only from a whole block: nothing is left behind.
    s.g_log_transfer_mode.store(kLogTransferIndex);
    messageBox(localized(messageKey));
    notifyDownloadEnded({DownloadOutcome::Log, false, {}, localized(messageKey)});
  }
}

void ViewController::enterFailedState() {
  SharedState& s = state_;
  s.g_serial_port_status.store(SERIAL_DISCONNECTED);
  s.g_auto_index_update.store(0);
  s.g_receive_data_type_is_voice_record.store(eSERIAL_RX_RESPONSE);
  s.g_log_transfer_mode.store(kLogTransferIndex);
  s.g_dive_log_block_length.store(0);
  closingReplyPending_.store(false);
  if (closingReplyTimer_) loop_.stopTimer(closingReplyTimer_);
  closingReplyTimer_ = 0;
  s.g_voice_retry_count.store(0);  // a clip of the next link starts afresh
  gone_ = false;
  waitingActions_.clear();  // they were meant for the link that failed
  applyControls();  // the progress bar stays as it was left
}

void ViewController::instrumentGone() {
  const int status = state_.g_serial_port_status.load();
  if (status == SERIAL_DISCONNECTED && !portReady() && timer1_ == 0) {
    gone_ = true;
    showDisconnected();
    applyControls();
    return;  // handled already (the registry and the port both tell)
  }
  // Told from the state before it is reset: what the loss cut short. A
  // transfer in flight ends with it instead of the plain failure.
  const std::string told = LinkLossMessageId(
      LinkLossPhaseOf(status, state_.g_receive_data_type_is_voice_record.load(), state_.g_log_transfer_mode.load(),
                      timer1_ != 0 || state_.g_voice_retry_count.load() > 0));
  lossMessageId_ = told;
  endTransfersInFlight("recive_fail");
  lossMessageId_.clear();
  enterFailedState();
  gone_ = true;
  showDisconnected();
  applyControls();
  if (!told.empty() && told != LinkLossMessageId(LinkLossPhase::Download)) messageBox(localized(told));
}

void ViewController::replyTimedOut() {
  const int status = state_.g_serial_port_status.load();
  log(LogLevel::Warning, "no reply from the instrument in state %d: given up.", status);
  const bool transfer =
      status == TRY_RX_VOICE_WAIT || state_.g_log_transfer_mode.load() == kLogTransferDownload;
  if (transfer) {
    // A download that stopped: told as the voice watchdog tells it, and the
    // link stays up for the next try.
    endTransfersInFlight("recive_fail");
    state_.g_receive_data_type_is_voice_record.store(eSERIAL_RX_RESPONSE);
    state_.g_dive_log_block_length.store(0);
    state_.g_serial_port_status.store(CONNECTED_IDLE);
    applyControls();
    return;
  }
  // Identification or an index load: only a new start can tell what the
  // instrument is doing.
  enterFailedState();
  messageBox(localized("link_no_reply"));
}

void ViewController::linkFailed(const char* reasonKey) {
  onMain([this, reasonKey] {
    enterFailedState();
    showFailureReason(window_, localized(reasonKey));
  });
}

// ---- controls --------------------------------------------------------------

LinkSnapshot ViewController::snapshot() const {
  const SharedState& s = state_;
  LinkSnapshot snap;
  snap.portOpen = portReady();
  snap.atRest = linkAtRest();
  snap.identity = identity_;
  const bool transfer = timer1_ != 0 || s.g_voice_transfer_active.load() == 1 ||
                        s.g_log_transfer_mode.load() == kLogTransferDownload;
  switch (s.g_serial_port_status.load()) {
    case SERIAL_PORT_INITIAL:
      snap.phase = LinkPhase::NoInstrument;
      break;
    case SERIAL_DISCONNECTED:
      snap.phase = gone_ ? LinkPhase::Gone : LinkPhase::Failed;
      break;
    case TX_VOICE_INDEX:
    case RX_VOICE_INDEX:
      snap.phase = LinkPhase::ReadingVoiceIndex;
      break;
    case TX_LOG_HISTORY:
    case RX_LOG_HISTORY:
      snap.phase = LinkPhase::WalkingDives;
      break;
    case TRY_RX_VOICE_WAIT:
    case TX_VOICE_DOWNLOAD:
      snap.phase = LinkPhase::Downloading;
      break;
    case CONNECTED_IDLE:
      if (transfer) {
        snap.phase = LinkPhase::Downloading;
      } else if (s.g_auto_index_update.load() == 1) {
        snap.phase = LinkPhase::WalkingDives;  // the load's last step
      } else {
        snap.phase = LinkPhase::Idle;
      }
      break;
    default:
      snap.phase = LinkPhase::Identifying;
      break;
  }
  return snap;
}

void ViewController::afterEvent() {
  if (batchRunning()) batch_->poll();
  applyControls();
}

void ViewController::linkChanged() {
  post([] {});
}

void ViewController::applyControls() {
  ListsView lists;
  lists.voiceRows = rowCount(TableId::Voice);
  lists.logRows = rowCount(TableId::Log);
  lists.divesHeld = state_.g_history_number_of.load();
  lists.voiceSelection = rowText(TableId::Voice, selectedRow(TableId::Voice));
  lists.logSelection = rowText(TableId::Log, selectedRow(TableId::Log));
  const BatchView batch{batchRunning(), batch_ && batch_->stopRequested()};
  controls_.apply(controlsFor(snapshot(), lists, batch));
}

void ViewController::showProgress(bool shown) { window_.progressBar_cdc().setHidden(!shown); }

void ViewController::setProgress(double percent) { window_.progressBar_cdc().setValue(percent); }

void ViewController::setProgressStatus(const std::string& text) { window_.progressBar_cdc().setStatusText(text); }

void ViewController::setIdentity(IdentityField field, std::string text) {
  post([this, field, text = std::move(text)] {
    (field == IdentityField::Model     ? identity_.model
     : field == IdentityField::Version ? identity_.version
                                       : identity_.serialNumber) = text;
    // The serial number is the last of the three: the instrument has identified.
    if (field == IdentityField::SerialNumber) {
      const std::string serial = text.starts_with("SN.") ? text.substr(3) : text;
      instruments_.identified(InstrumentStoreFolder(state_.paths().g_logFolderPath),
                              {identity_.model, serial, identity_.version});
    }
  });
}

// ---- folders and messages --------------------------------------------------

bool ViewController::CreateFolder() {
  const std::string downloads = options_.downloadsFolder ? options_.downloadsFolder() : std::string();
  return CreateDataFolders(state_, downloads.empty() ? std::nullopt : std::optional<std::string>(downloads),
                           [this](const std::string& text) {
                             folderFailure_ = text;
                             messageBox(text);
                           });
}

void ViewController::messageBox(const std::string& text) {
  if (!lossMessageId_.empty() && text == localized("recive_fail")) return messageBox(localized(lossMessageId_));
  if (batchTakesMessage(text)) return;
  window_.messageBox(text);
}

void ViewController::postMessageBox(std::string text) {
  post([this, text = std::move(text)] { messageBox(text); });
}

// ---- identification and payloads, handed to their subsystems ------------

// The receive thread only frames: each unit is handled here, on the main
// thread, in arrival order. The clip's bytes are the one exception (they go
// to the staging file and are acknowledged on the receive thread).
void ViewController::kindReply(std::string_view bytes) {
  post([this, bytes = std::string(bytes)] { identification_.kindReply(bytes); });
}
void ViewController::detailReply(std::string_view text) {
  post([this, text = std::string(text)] { identification_.detailReply(text); });
}
void ViewController::gserReply(std::string_view text) {
  post([this, text = std::string(text)] { identification_.gserReply(text); });
}
void ViewController::cdcwaitReply(std::string_view text) {
  post([this, text = std::string(text)] { voiceDownload_->cdcwaitReply(text); });
}
void ViewController::otherReply(std::string_view) {
  post([this] {
    if (closingReplyPending_.exchange(false)) closingReplySettled();
  });
}
void ViewController::voiceIndex(std::string_view bytes) {
  post([this, bytes = std::string(bytes)] { voiceIndex_->replyReceived(bytes); });
}
void ViewController::voiceData(const uint8_t* bytes, size_t size) { voiceDownload_->dataReceived(bytes, size); }
void ViewController::logHistory(const uint8_t* record32) {
  std::array<uint8_t, 32> record;
  std::copy(record32, record32 + record.size(), record.begin());
  post([this, record] { diveLogIndex_->historyReceived(record.data()); });
}
void ViewController::logBlock(const std::vector<uint8_t>& block) {
  post([this, block] {
    if (state_.g_log_transfer_mode.load() == kLogTransferDownload) {
      diveLogDownload_->blockReceived(block);
    } else {
      diveLogIndex_->blockReceived(block);
    }
  });
}

void ViewController::action_button_download_voice() {
  voiceDownload_->action_button_download_voice();
  applyControls();
}
void ViewController::DownloadVoiceData() { voiceDownload_->DownloadVoiceData(); }
void ViewController::timer1Start() {
  log(LogLevel::Debug, "timer1Start");
  if (timer1_) loop_.stopTimer(timer1_);
  timer1_ = loop_.startTimer(100, [this] { timer1Call(); });
}
void ViewController::stopTimer1() {
  if (timer1_) loop_.stopTimer(timer1_);
  timer1_ = 0;
}
void ViewController::timer1Call() {
  voiceDownload_->timer1Call();
  afterEvent();
}
void ViewController::CloseVoiceBinary() { voiceDownload_->CloseVoiceBinary(); }
void ViewController::MakeWaveFile() { voiceDownload_->MakeWaveFile(); }
void ViewController::action_button_download_log() {
  diveLogDownload_->action_button_download_log();
  applyControls();
}

// ---- saved marks -----------------------------------------------------------

std::string ViewController::savedFilePath(TableId table, int row) {
  const auto& files = rowFiles(table);
  if (row < 0 || static_cast<size_t>(row) >= files.size() || files.size() != static_cast<size_t>(rowCount(table))) {
    return "";
  }
  const RowFile& file = files[static_cast<size_t>(row)];
  return file.saved ? file.path : "";
}

std::string ViewController::rowFilePath(TableId table, int row) {
  const auto& files = rowFiles(table);
  if (row < 0 || static_cast<size_t>(row) >= files.size()) return "";
  return files[static_cast<size_t>(row)].path;
}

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
  window_.savedMarksChanged(table, first, last);
  if (savedMarksListener_) savedMarksListener_(table);
}

}  // namespace bx
