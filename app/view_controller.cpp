#include "app/view_controller.h"

#include <filesystem>

#include "app/control_rules.h"
#include "app/folders.h"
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
              window_.label_serial_number().setText("SN.");
              window_.label_type().setText("");
              window_.label_version().setText("");
              window_.label_poweron_message().setText(localized("open_serial_port"));
            });
          },
          [this] { post([this] { window_.label_poweron_message().setText(localized("initial_error")); }); },
          [this] { receiveLoop_.reciveThread(); }}),
      receiveLoop_(port_, state_, *this),
      driverTick_(*this),
      identification_(*this),
      voiceIndex_(std::make_unique<VoiceIndex>(*this)),
      voiceDownload_(std::make_unique<VoiceDownload>(*this)),
      diveLogIndex_(std::make_unique<DiveLogIndex>(*this)),
      diveLogDownload_(std::make_unique<DiveLogDownload>(*this)) {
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
  if (quietTimer_) loop_.stopTimer(quietTimer_);
  if (batchTimer_) loop_.stopTimer(batchTimer_);
}

void ViewController::post(std::function<void()> task) {
  loop_.post([alive = aliveWeak_, task = std::move(task)] {
    if (alive.lock()) task();
  });
}

void ViewController::onMain(std::function<void()> task) {
  if (loop_.isMainThread()) {
    task();
  } else {
    post(std::move(task));
  }
}

void ViewController::notifyDownloadEnded(const DownloadOutcome& outcome) {
  onMain([this, outcome] {
    refreshSavedMarks(outcome.kind == DownloadOutcome::Voice ? TableId::Voice : TableId::Log);
    if (options_.downloadEnded) options_.downloadEnded(outcome);
    batchDownloadEnded(outcome);
  });
}

// ---- life cycle ------------------------------------------------------------

void ViewController::viewDidLoad() {
  initialRunning.store(!options_.examineAttachedAtStartup);
  deviceExist.store(0);
  window_.setDelegate(this);
  DisableButtonControl();

  window_.label_type().setText("");
  window_.label_version().setText("");
  window_.label_serial_number().setText("SN.");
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

bool ViewController::windowShouldClose() {
  if (batchRunning()) {
    window_.messageBox(localized("batch_quit_refused"));
    return false;
  }
  return !(state_.g_voice_transfer_active.load() == 1 && state_.g_serial_port_status.load() == CONNECTED_IDLE &&
           deviceExist.load() != 0);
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
}

void ViewController::comboBoxSelectionDidChange() {
  if (state_.g_serial_port_status.load() != CONNECTED_IDLE) {
    SetIndexSearchDatatime();
    return;
  }
  if (!linkQuietFor([this] { comboBoxSelectionDidChange(); })) return;
  setSearchRangeAndReconnectEnabled(window_, false);
  SetIndexSearchDatatime();
  state_.g_receive_data_type_is_voice_record.store(eSERIAL_RX_VOICE_INDEX);
  state_.g_auto_index_update.store(1);
  clearRows(TableId::Voice);
  clearRows(TableId::Log);
  DisableButtonControl();
  if (!writeString(cmd::kVoiceIndex)) {
    messageBox("Benthovox power is off");
    state_.g_auto_index_update.store(0);
  }
}

void ViewController::SetIndexSearchDatatime() {
  const auto& combo = window_.comboBox_index_search_range();
  const int selected = combo.indexOfSelectedItem();
  const std::string text = selected >= 0 ? combo.itemText(selected) : std::string();
  const CalendarDay today = options_.today();
  state_.g_index_search_date.store(SearchDateFor(text, today.year, today.month, today.day));
}

void ViewController::action_button_reconnect() {
  state_.g_serial_port_status.store(SERIAL_DISCONNECTED);
  DisableButtonControl();
  Reconnect();
}

// ---- serial channel --------------------------------------------------------

std::string ViewController::openSerialPort(const std::string& path, unsigned baud) {
  return port_.openSerialPort(path, baud);
}

bool ViewController::writeString(std::string_view command) { return port_.writeString(command); }

bool ViewController::portReady() const { return port_.serialFileDescriptor() != -1 && port_.readThreadRunning(); }

void ViewController::Reconnect() {
  if (port_.serialFileDescriptor() == -1) {
    log(LogLevel::Warning, "Reconnect:serialFileDescriptor -1.");
    return;
  }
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
}

bool ViewController::linkAtRest() const {
  const SharedState& s = state_;
  return s.g_serial_port_status.load() == CONNECTED_IDLE && s.g_auto_index_update.load() == 0 &&
         !closingReplyPending() && timer1_ == 0 && s.g_voice_transfer_active.load() == 0 &&
         s.g_log_transfer_mode.load() == kLogTransferIndex;
}

bool ViewController::linkQuietFor(std::function<void()> retry) {
  if (!closingReplyPending_.load()) return true;
  if (quietTimer_) return false;  // an earlier action is already waiting
  constexpr int kPollMs = 10;
  constexpr int kGiveUpMs = 500;
  quietWaitedMs_ = 0;
  quietTimer_ = loop_.startTimer(kPollMs, [this, retry = std::move(retry)] {
    quietWaitedMs_ += kPollMs;
    if (closingReplyPending_.load() && quietWaitedMs_ < kGiveUpMs) return;
    if (closingReplyPending_.exchange(false)) log(LogLevel::Warning, "closing #detail: no reply after %d ms", quietWaitedMs_);
    loop_.stopTimer(quietTimer_);
    quietTimer_ = 0;
    retry();
  });
  return false;
}

// ---- driver tick -----------------------------------------------------------

void ViewController::timer2Call() {
  driverTick_.timer2Call();
  isProcessing_ = batchRunning() || (state_.g_voice_transfer_active.load() == 1 &&
                                     state_.g_serial_port_status.load() == CONNECTED_IDLE && deviceExist.load() != 0);
  if (options_.setIsProcessing) options_.setIsProcessing(isProcessing_);
}

void ViewController::showConnectedLayout() { bx::showConnectedLayout(window_); }

void ViewController::showDisconnected() { window_.label_com_number().setHidden(false); }

// ---- controls --------------------------------------------------------------

void ViewController::DisableButtonControl() {
  onMain([this] { DisableButtonControlMain(); });
}

void ViewController::DisableButtonControlMain() {
  disableControls(window_, state_.g_serial_port_status);
  syncBatchControls();
}

void ViewController::EnableComboBoxVoiceIndex(bool enable) {
  if (!loop_.isMainThread()) {
    post([this, enable] {
      EnableComboBoxVoiceIndex(enable);
      log(LogLevel::Debug, "EnableComboBoxVoiceIndex(Thread):comboBox_voice_index=%ld",
          static_cast<long>(window_.view_voice_index().selectedRow()));
    });
    return;
  }
  enableIndexTable(window_.tableView_voice_index(), window_.label_voice_index(), window_.view_voice_index(),
                   items_voice_index, enable);
}

void ViewController::EnableComboBoxLogIndex(bool enable) {
  if (!loop_.isMainThread()) {
    post([this, enable] { EnableComboBoxLogIndex(enable); });
    return;
  }
  enableIndexTable(window_.tableView_log_index(), window_.label_log_index(), window_.view_log_index(),
                   items_log_index, enable);
}

void ViewController::EnableButtonDownloadVoice(bool enable) {
  onMain([this, enable] {
    enableButton(window_.button_download_voice(), enable);
    syncBatchControls();
  });
}

void ViewController::EnableButtonDownloadLog(bool enable) {
  onMain([this, enable] {
    enableButton(window_.button_download_log(), enable);
    syncBatchControls();
  });
}

void ViewController::enableSearchRangeAndReconnect() {
  onMain([this] { setSearchRangeAndReconnectEnabled(window_, true); });
}

void ViewController::disableSearchRangeAndReconnect() { setSearchRangeAndReconnectEnabled(window_, false); }

void ViewController::enableSearchRange() {
  post([this] { window_.comboBox_index_search_range().setEnabled(true); });
}

void ViewController::showProgress(bool shown) { window_.progressBar_cdc().setHidden(!shown); }

void ViewController::setProgress(double percent) { window_.progressBar_cdc().setValue(percent); }

void ViewController::setIdentityLabel(IdentityLabel label, std::string text) {
  post([this, label, text = std::move(text)] {
    Label& target = label == IdentityLabel::Model     ? window_.label_type()
                    : label == IdentityLabel::Version ? window_.label_version()
                                                      : window_.label_serial_number();
    target.setText(text);
  });
}

void ViewController::reEnableControls() {
  // Between the items of a batch the controls stay as during a download;
  // the batch lives on the main thread, so the question is asked there.
  if (!loop_.isMainThread()) {
    post([this] { reEnableControls(); });
    return;
  }
  if (batchHoldsControls()) return;
  enableSearchRangeAndReconnect();
  EnableComboBoxVoiceIndex(true);
  EnableComboBoxLogIndex(true);
  EnableButtonDownloadVoice(true);
  EnableButtonDownloadLog(true);
}

// ---- folders and messages --------------------------------------------------

bool ViewController::CreateFolder() {
  const std::string downloads = options_.downloadsFolder ? options_.downloadsFolder() : std::string();
  return CreateDataFolders(state_, downloads.empty() ? std::nullopt : std::optional<std::string>(downloads),
                           [this](const std::string& text) { messageBox(text); });
}

void ViewController::messageBox(const std::string& text) {
  if (batchTakesMessage(text)) return;
  window_.messageBox(text);
}

void ViewController::postMessageBox(std::string text) {
  post([this, text = std::move(text)] { messageBox(text); });
}

// ---- identification and payloads, handed to their subsystems ------------

void ViewController::kindReply(std::string_view bytes) { identification_.kindReply(bytes); }
void ViewController::detailReply(std::string_view text) { identification_.detailReply(text); }
void ViewController::gserReply(std::string_view text) { identification_.gserReply(text); }
void ViewController::cdcwaitReply(std::string_view text) { voiceDownload_->cdcwaitReply(text); }
void ViewController::otherReply(std::string_view) { closingReplyPending_.store(false); }
void ViewController::voiceIndex(std::string_view bytes) { voiceIndex_->replyReceived(bytes); }
void ViewController::voiceData(const uint8_t* bytes, size_t size) { voiceDownload_->dataReceived(bytes, size); }
void ViewController::logHistory(const uint8_t* record32) { diveLogIndex_->historyReceived(record32); }
void ViewController::logBlock(const std::vector<uint8_t>& block) {
  if (state_.g_log_transfer_mode.load() == kLogTransferDownload) {
    diveLogDownload_->blockReceived(block);
  } else {
    diveLogIndex_->blockReceived(block);
  }
}

void ViewController::action_button_download_voice() { voiceDownload_->action_button_download_voice(); }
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
void ViewController::timer1Call() { voiceDownload_->timer1Call(); }
void ViewController::CloseVoiceBinary() { voiceDownload_->CloseVoiceBinary(); }
void ViewController::MakeWaveFile() { voiceDownload_->MakeWaveFile(); }
void ViewController::action_button_download_log() { diveLogDownload_->action_button_download_log(); }

// ---- saved marks -----------------------------------------------------------

std::string ViewController::savedFilePath(TableId table, int row) {
  const auto& files = rowFiles(table);
  if (row < 0 || static_cast<size_t>(row) >= files.size() || files.size() != static_cast<size_t>(rowCount(table))) {
    return "";
  }
  const RowFile& file = files[static_cast<size_t>(row)];
  return file.saved ? file.path : "";
}

void ViewController::refreshSavedMarks(TableId table, bool onlyNewRows) {
  for (RowFile& file : rowFiles(table)) {
    if (onlyNewRows && file.looked) continue;
    std::error_code error;
    file.saved = !file.path.empty() && std::filesystem::is_regular_file(file.path, error);
    file.looked = true;
  }
  window_.savedMarksChanged(table);
  if (savedMarksListener_) savedMarksListener_(table);
}

}  // namespace bx
