#include "app/view_controller.h"

#include "app/folders.h"
#include "app/search_range.h"
#include "divelog/dive_log_download.h"
#include "divelog/dive_log_index.h"
#include "link/usb_discovery.h"
#include "platform/localized.h"
#include "platform/log.h"
#include "protocol/commands.h"
#include "protocol/identification.h"
#include "voice/voice_download.h"
#include "voice/voice_index.h"

namespace bx {

ViewController::ViewController(Window& window, MainLoop& loop, ControllerOptions options)
    : window_(window),
      loop_(loop),
      options_(std::move(options)),
      port_(SerialPort::Hooks{
          [this] {
            loop_.post([this] {
              window_.label_serial_number().setText("SN.");
              window_.label_type().setText("");
              window_.label_version().setText("");
              window_.label_poweron_message().setText(localized("open_serial_port"));
            });
          },
          [this] { loop_.post([this] { window_.label_poweron_message().setText(localized("initial_error")); }); },
          [this] { receiveLoop_.reciveThread(); }}),
      receiveLoop_(port_, state_, *this),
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
  if (discoveryStarter_.joinable()) discoveryStarter_.join();
  discovery_.reset();
  port_.close();
  if (timer1_) loop_.stopTimer(timer1_);
  if (timer2_) loop_.stopTimer(timer2_);
  if (appearTimer_) loop_.stopTimer(appearTimer_);
  if (quietTimer_) loop_.stopTimer(quietTimer_);
}

void ViewController::onMain(std::function<void()> task) {
  if (loop_.isMainThread()) {
    task();
  } else {
    loop_.post(std::move(task));
  }
}

void ViewController::notifyDownloadEnded(const DownloadOutcome& outcome) {
  if (options_.downloadEnded) onMain([this, outcome] { options_.downloadEnded(outcome); });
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
  log("viewDidLoad end..");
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
  return !(state_.g_voice_transfer_active.load() == 1 && state_.g_serial_port_status.load() == CONNECTED_IDLE &&
           deviceExist.load() != 0);
}

// ---- tables and combo box --------------------------------------------------

int ViewController::numberOfRowsInTableView(TableId table) {
  return static_cast<int>(table == TableId::Voice ? items_voice_index.size() : items_log_index.size());
}

std::string ViewController::objectValueForTableColumn(TableId table, int row) {
  const auto& items = table == TableId::Voice ? items_voice_index : items_log_index;
  if (row < 0 || static_cast<size_t>(row) >= items.size()) return "";
  return items[static_cast<size_t>(row)];
}

bool ViewController::shouldEditTableColumn(TableId, int) { return false; }

void ViewController::tableViewSelectionDidChange(TableId table) {
  const bool voice = table == TableId::Voice;
  auto& view = voice ? window_.view_voice_index() : window_.view_log_index();
  auto& label = voice ? window_.label_voice_index() : window_.label_log_index();
  const int row = view.selectedRow();
  label.setText(objectValueForTableColumn(table, row));
  if (voice) {
    log("SelectionDidChange:view_voice_index=%ld", static_cast<long>(row));
  } else {
    log("SelectionDidChange:view_log_index=%ld", static_cast<long>(row));
  }
}

void ViewController::comboBoxSelectionDidChange() {
  if (state_.g_serial_port_status.load() != CONNECTED_IDLE) {
    SetIndexSearchDatatime();
    return;
  }
  if (!linkQuietFor([this] { comboBoxSelectionDidChange(); })) return;
  window_.comboBox_index_search_range().setEnabled(false);
  window_.button_reconnect().setEnabled(false);
  SetIndexSearchDatatime();
  state_.g_receive_data_type_is_voice_record.store(eSERIAL_RX_VOICE_INDEX);
  state_.g_auto_index_update.store(1);
  items_voice_index.clear();
  items_voice_index_number.clear();
  window_.view_voice_index().reloadData();
  items_log_index.clear();
  items_log_index_number.clear();
  window_.view_log_index().reloadData();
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

void ViewController::Reconnect() {
  if (port_.serialFileDescriptor() == -1) {
    log("Reconnect:serialFileDescriptor -1.");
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

bool ViewController::linkQuietFor(std::function<void()> retry) {
  if (!closingReplyPending_.load()) return true;
  if (quietTimer_) return false;  // an earlier action is already waiting
  constexpr int kPollMs = 10;
  constexpr int kGiveUpMs = 500;
  quietWaitedMs_ = 0;
  quietTimer_ = loop_.startTimer(kPollMs, [this, retry = std::move(retry)] {
    quietWaitedMs_ += kPollMs;
    if (closingReplyPending_.load() && quietWaitedMs_ < kGiveUpMs) return;
    if (closingReplyPending_.exchange(false)) log("closing #detail: no reply after %d ms", quietWaitedMs_);
    loop_.stopTimer(quietTimer_);
    quietTimer_ = 0;
    retry();
  });
  return false;
}

// ---- driver tick -----------------------------------------------------------

void ViewController::timer2Call() {
  const int status = state_.g_serial_port_status.load();
  if (status < RX_LOG_HISTORY) {
    bool sent = false;
    bool written = true;
    auto send = [&](const char* command) {
      sent = true;
      written = writeString(command);
    };
    switch (status) {
      case SERIAL_PORT_INITIAL:
        if (port_.serialFileDescriptor() != -1 && port_.readThreadRunning()) {
          window_.label_poweron_message().setHidden(true);
          window_.pictureBox_set_benthovox2().setHidden(true);
          window_.label_recorded_voice().setHidden(false);
          window_.label_dive_log().setHidden(false);
          window_.comboBox_index_search_range().setEnabled(false);
          window_.label_com_number().setHidden(true);
          state_.g_serial_port_status.store(TRY_CONNECT_RX_KIND);
          state_.g_receive_data_type_is_voice_record.store(eSERIAL_RX_RESPONSE);
          state_.g_auto_index_update.store(1);
          send(cmd::kKind);
        }
        break;
      case TRY_CONNECT_KIND_OK:
        state_.g_serial_port_status.store(TRY_CONNECT_TX_DETAIL);
        break;
      case TRY_CONNECT_TX_DETAIL:
        state_.g_serial_port_status.store(TRY_CONNECT_RX_DETAIL);
        send(cmd::kDetail);
        break;
      case TRY_CONNECT_DETAIL_OK:
        state_.g_serial_port_status.store(TRY_CONNECT_TX_GSER);
        break;
      case TRY_CONNECT_TX_GSER:
        state_.g_serial_port_status.store(TRY_CONNECT_RX_GSER);
        send(cmd::kGser);
        break;
      case CONNECTED_IDLE:
        if (deviceExist.load() == 0) {
          window_.label_com_number().setHidden(false);
          state_.g_serial_port_status.store(SERIAL_DISCONNECTED);
          DisableButtonControl();
        }
        break;
      case TX_VOICE_DOWNLOAD:
        state_.g_serial_port_status.store(CONNECTED_IDLE);
        DownloadVoiceData();
        break;
      case TX_VOICE_INDEX:
        state_.g_serial_port_status.store(RX_VOICE_INDEX);
        state_.g_receive_data_type_is_voice_record.store(eSERIAL_RX_VOICE_INDEX);
        items_voice_index.clear();
        items_voice_index_number.clear();
        window_.view_voice_index().reloadData();
        send(cmd::kVoiceIndex);
        break;
      case TX_LOG_HISTORY:
        state_.g_serial_port_status.store(RX_LOG_HISTORY);
        state_.g_receive_data_type_is_voice_record.store(eSERIAL_RX_LOG_HISTORY);
        state_.g_log_transfer_mode.store(kLogTransferIndex);
        items_log_index.clear();
        items_log_index_number.clear();
        window_.view_log_index().reloadData();
        send(cmd::kLogHistory);
        break;
      default:
        break;
    }
    if (sent && !written) {
      messageBox("Benthovox power is off");
      state_.g_auto_index_update.store(0);
    }
  }
  isProcessing_ = state_.g_voice_transfer_active.load() == 1 &&
                  state_.g_serial_port_status.load() == CONNECTED_IDLE && deviceExist.load() != 0;
  if (options_.setIsProcessing) options_.setIsProcessing(isProcessing_);
}

// ---- controls --------------------------------------------------------------

void ViewController::DisableButtonControl() {
  onMain([this] { DisableButtonControlMain(); });
}

void ViewController::DisableButtonControlMain() {
  int status = state_.g_serial_port_status.load();
  if (status == SERIAL_PORT_INITIAL || status == SERIAL_DISCONNECTED) {
    window_.label_type().setText("");
    window_.label_version().setText("");
    window_.label_serial_number().setText("SN.");
  }
  EnableComboBoxVoiceIndex(false);
  EnableComboBoxLogIndex(false);
  EnableButtonDownloadVoice(false);
  EnableButtonDownloadLog(false);
  status = state_.g_serial_port_status.load();
  if (status == SERIAL_PORT_INITIAL || status == SERIAL_DISCONNECTED) window_.button_reconnect().setEnabled(false);
}

namespace {

// The voice and dive log lists share one rule for switching on and off.
void enableIndexTable(ScrollView& container, Label& label, TableView& view, const std::vector<std::string>& items,
                      bool enable) {
  if (enable && container.isHidden()) {
    container.setHidden(false);
    label.setHidden(false);
  }
  view.setEnabled(enable);
  if (!enable) {
    label.setText("");
    return;
  }
  if (items.empty()) {
    view.setEnabled(false);
    return;
  }
  const int row = view.selectedRow();
  if (row >= 0 && static_cast<size_t>(row) < items.size()) {
    label.setText(items[static_cast<size_t>(row)]);
    label.bringForward();
  }
}

void enableButton(Button& button, bool enable) {
  if (enable && button.isHidden()) button.setHidden(false);
  button.setEnabled(enable);
}

}  // namespace

void ViewController::EnableComboBoxVoiceIndex(bool enable) {
  if (!loop_.isMainThread()) {
    loop_.post([this, enable] {
      EnableComboBoxVoiceIndex(enable);
      log("EnableComboBoxVoiceIndex(Thread):comboBox_voice_index=%ld",
          static_cast<long>(window_.view_voice_index().selectedRow()));
    });
    return;
  }
  enableIndexTable(window_.tableView_voice_index(), window_.label_voice_index(), window_.view_voice_index(),
                   items_voice_index, enable);
}

void ViewController::EnableComboBoxLogIndex(bool enable) {
  if (!loop_.isMainThread()) {
    loop_.post([this, enable] { EnableComboBoxLogIndex(enable); });
    return;
  }
  enableIndexTable(window_.tableView_log_index(), window_.label_log_index(), window_.view_log_index(),
                   items_log_index, enable);
}

void ViewController::EnableButtonDownloadVoice(bool enable) {
  onMain([this, enable] { enableButton(window_.button_download_voice(), enable); });
}

void ViewController::EnableButtonDownloadLog(bool enable) {
  onMain([this, enable] { enableButton(window_.button_download_log(), enable); });
}

void ViewController::enableSearchRangeAndReconnect() {
  onMain([this] {
    window_.comboBox_index_search_range().setEnabled(true);
    window_.button_reconnect().setEnabled(true);
  });
}

void ViewController::reEnableControls() {
  enableSearchRangeAndReconnect();
  EnableComboBoxVoiceIndex(true);
  EnableComboBoxLogIndex(true);
  EnableButtonDownloadVoice(true);
  EnableButtonDownloadLog(true);
}

void ViewController::UpdateVoiceIndex() {
  loop_.post([this] { voiceIndex_->rebuildList(); });
}

void ViewController::AddDiveLogIndex(std::string itemText, int number) {
  onMain([this, itemText = std::move(itemText), number] { diveLogIndex_->addRow(itemText, number); });
}

// ---- folders and messages --------------------------------------------------

bool ViewController::CreateFolder() {
  const std::string downloads = options_.downloadsFolder ? options_.downloadsFolder() : std::string();
  return CreateDataFolders(state_, downloads.empty() ? std::nullopt : std::optional<std::string>(downloads),
                           [this](const std::string& text) { messageBox(text); });
}

void ViewController::messageBox(const std::string& text) { window_.messageBox(text); }

void ViewController::postMessageBox(std::string text) {
  loop_.post([this, text = std::move(text)] { messageBox(text); });
}

// ---- identification --------------------------------------------------------

void ViewController::disconnectAndDisable() {
  state_.g_serial_port_status.store(SERIAL_DISCONNECTED);
  DisableButtonControl();
}

void ViewController::kindReply(std::string_view bytes) {
  if (kindReplyMatches(bytes)) {
    loop_.post([this] { window_.label_type().setText("BX340"); });
    state_.g_serial_port_status.store(TRY_CONNECT_KIND_OK);
    return;
  }
  disconnectAndDisable();
  postMessageBox(localized("target_model_error"));
}

void ViewController::detailReply(std::string_view text) {
  state_.g_voice_ack_mode.store(0);
  const DetailResult result = parseDetailReply(text);
  if (result.fieldCount == 0) {
    disconnectAndDisable();
    log("values.count 0. disconnect.");
    return;
  }
  if (!result.accepted) {
    disconnectAndDisable();
    log("values.count %ld. disconnect.", result.fieldCount);
    return;
  }
  loop_.post([this, label = result.versionLabel] { window_.label_version().setText(label); });
  if (result.ackMode) state_.g_voice_ack_mode.store(1);
  state_.g_serial_port_status.store(TRY_CONNECT_DETAIL_OK);
}

void ViewController::gserReply(std::string_view text) {
  const GserResult result = parseGserReply(text);
  if (!result.accepted) {
    disconnectAndDisable();
    return;
  }
  loop_.post([this, serial = result.serialNumber] { window_.label_serial_number().setText("SN." + serial); });
  if (state_.g_auto_index_update.load() == 1) {
    state_.g_serial_port_status.store(TX_VOICE_INDEX);
  } else {
    loop_.post([this] { window_.comboBox_index_search_range().setEnabled(true); });
    state_.g_serial_port_status.store(CONNECTED_IDLE);
  }
}

// ---- payloads, handed to their subsystems ---------------------------------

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
  log("timer1Start");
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

}  // namespace bx
