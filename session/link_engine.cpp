#include "session/link_engine.h"

#include <cstring>

#include "platform/localized.h"
#include "platform/log.h"
#include "protocol/commands.h"
#include "protocol/identification.h"
#include "session/link_loss_message.h"

namespace bx {
namespace {

// The text of a reply: its bytes up to the first zero, as a C string would be.
std::string_view textOf(const std::string& bytes) {
  const size_t zero = bytes.find('\0');
  return std::string_view(bytes).substr(0, zero == std::string::npos ? bytes.size() : zero);
}

}  // namespace

LinkEngine::LinkEngine(MainLoop& loop, Hooks hooks, LinkEngineListener& listener)
    : loop_(loop),
      hooks_(std::move(hooks)),
      listener_(listener),
      clip_(hooks_.send, hooks_.post),
      diveSaves_(hooks_.post) {}

LinkEngine::~LinkEngine() {
  if (timer1_) loop_.stopTimer(timer1_);
  if (closingReplyTimer_) loop_.stopTimer(closingReplyTimer_);
}

// ---- the one place the state changes ---------------------------------------

void LinkEngine::enter(SerialPortStatus status) { status_ = status; }

void LinkEngine::expect(ReceiveDataType payload) { expected_.expect(payload); }

bool LinkEngine::send(std::string_view command) { return hooks_.send(command); }

void LinkEngine::post(std::function<void()> task) { hooks_.post(std::move(task)); }

void LinkEngine::postMessage(std::string text) {
  post([this, text = std::move(text)] { message(text); });
}

void LinkEngine::message(const std::string& text) {
  // A transfer the loss cut short says so, whichever way it ended: no more
  // bytes could come, and no command could go out.
  if (!lossMessageId_.empty() && (text == localized("recive_fail") || text == kPowerOff)) {
    listener_.message(localized(lossMessageId_));
    return;
  }
  listener_.message(text);
}

// ---- frames from the receive thread ---------------------------------------

void LinkEngine::textReply(std::string bytes) {
  post([this, bytes = std::move(bytes)] { replyReceived(bytes); });
}

void LinkEngine::voiceIndex(std::string bytes) {
  post([this, bytes = std::move(bytes)] { voiceIndexReceived(bytes); });
}

void LinkEngine::clipBytes(const uint8_t* bytes, size_t size) { clip_.receive(bytes, size); }

void LinkEngine::logHistory(const std::array<uint8_t, 32>& record) {
  post([this, record] { historyReceived(record); });
}

void LinkEngine::blockProgress(int bytesSoFar) {
  post([this, bytesSoFar] { blockBytes_ = bytesSoFar; });
}

void LinkEngine::logBlock(std::vector<uint8_t> block) {
  post([this, block = std::move(block)] {
    blockBytes_ = 0;
    blockReceived(block);
  });
}

// A text reply is paired with the command it answers by the state it finds.
void LinkEngine::replyReceived(const std::string& bytes) {
  const std::string_view text = textOf(bytes);
  switch (status_) {
    case TRY_CONNECT_RX_KIND:
      log(LogLevel::Info, "g_serial_port_status == TRY_CONNECT_RX_KIND.");
      kindReply(bytes);
      break;
    case TRY_CONNECT_RX_DETAIL:
      log(LogLevel::Info, "g_serial_port_status == TRY_CONNECT_RX_DETAIL.");
      detailReply(text);
      break;
    case TRY_CONNECT_RX_GSER:
      log(LogLevel::Info, "g_serial_port_status == TRY_CONNECT_RX_GSER.");
      gserReply(text);
      break;
    case TRY_RX_VOICE_WAIT:
      log(LogLevel::Info, "g_serial_port_status == TRY_RX_VOICE_WAIT.");
      cdcwaitReply(text);
      break;
    default:
      log(LogLevel::Info, "Reciving other commands:%s", std::string(text).c_str());
      otherReply(text);
      break;
  }
}

// ---- identification -------------------------------------------------------

void LinkEngine::identificationRefused(const char* reasonKey) {
  enter(SERIAL_DISCONNECTED);
  linkFailed(reasonKey);
}

void LinkEngine::kindReply(std::string_view bytes) {
  if (kindReplyMatches(bytes)) {
    identity_.model = "BX340";
    enter(TRY_CONNECT_KIND_OK);
    return;
  }
  identificationRefused("target_model_error");
  postMessage(localized("target_model_error"));
}

void LinkEngine::detailReply(std::string_view text) {
  voiceAckMode_ = false;
  const DetailResult result = parseDetailReply(text);
  if (result.fieldCount == 0) {
    identificationRefused("link_bad_reply");
    log(LogLevel::Warning, "values.count 0. disconnect.");
    return;
  }
  if (!result.accepted) {
    identificationRefused("link_bad_reply");
    log(LogLevel::Warning, "values.count %ld. disconnect.", result.fieldCount);
    return;
  }
  identity_.version = result.versionLabel;
  voiceAckMode_ = result.ackMode;
  enter(TRY_CONNECT_DETAIL_OK);
}

void LinkEngine::gserReply(std::string_view text) {
  const GserResult result = parseGserReply(text);
  if (!result.accepted) {
    identificationRefused("link_bad_reply");
    return;
  }
  identity_.serialNumber = result.serialNumber;
  listener_.identified(identity_);
  enter(autoIndexUpdate_ ? TX_VOICE_INDEX : CONNECTED_IDLE);
}

// A reply no command of ours waits for; the one awaited among them is the
// closing "#detail"'s, whole once its CR LF is in (it may come in pieces).
void LinkEngine::otherReply(std::string_view text) {
  if (!closingReplyPending_) return;
  closingReply_ += text;
  if (closingReply_.find("\r\n") == std::string::npos) return;
  closingReplyPending_ = false;
  closingReply_.clear();
  closingReplySettled();
}

// ---- the driver tick --------------------------------------------------------

bool LinkEngine::awaitingReply() const {
  switch (status_) {
    case TRY_CONNECT_RX_KIND:
    case TRY_CONNECT_RX_DETAIL:
    case TRY_CONNECT_RX_GSER:
    case TRY_RX_VOICE_WAIT:
    case RX_VOICE_INDEX:
    case RX_LOG_HISTORY:  // the history record and the index walk's blocks
      return true;
    case CONNECTED_IDLE:  // a dive download's block
      return logTransferMode_ == kLogTransferDownload && expected_.type() == eSERIAL_RX_LOG_DATA;
    default:
      return false;
  }
}

// Only the voice download has a watchdog of its own; every other reply that
// stops coming would leave the link waiting for good.
bool LinkEngine::watchReply() {
  if (!awaitingReply()) {
    ticksWithoutProgress_ = 0;
    lastProgress_ = {};
    return false;
  }
  const Progress now{status_, expected_.value().sequence, walk_.logNumber(), blockBytes_, logTransferMode_};
  if (!(now == lastProgress_)) {
    lastProgress_ = now;
    ticksWithoutProgress_ = 0;
    return false;
  }
  if (++ticksWithoutProgress_ < kReplyTimeoutTicks) return false;
  ticksWithoutProgress_ = 0;
  lastProgress_ = {};
  replyTimedOut();
  return true;
}

void LinkEngine::timer2Call() {
  const SerialPortStatus status = status_;
  // The registry's word counts in every phase: a pulled instrument must not
  // leave identification or an index load waiting.
  if (!hooks_.deviceAttached() && status != SERIAL_PORT_INITIAL && status != SERIAL_DISCONNECTED) {
    instrumentGone();
    return;
  }
  if (watchReply() || status >= RX_LOG_HISTORY) {
    runWaitingActions();
    return;
  }
  bool sent = false;
  bool written = true;
  auto sendNow = [&](const char* command) {
    sent = true;
    written = send(command);
  };
  switch (status) {
    case SERIAL_PORT_INITIAL:
      if (hooks_.portReady()) {
        showConnectedLayout();
        enter(TRY_CONNECT_RX_KIND);
        expect(eSERIAL_RX_RESPONSE);
        autoIndexUpdate_ = true;
        sendNow(cmd::kKind);
      }
      break;
    case TRY_CONNECT_KIND_OK:
      enter(TRY_CONNECT_TX_DETAIL);
      break;
    case TRY_CONNECT_TX_DETAIL:
      enter(TRY_CONNECT_RX_DETAIL);
      sendNow(cmd::kDetail);
      break;
    case TRY_CONNECT_DETAIL_OK:
      enter(TRY_CONNECT_TX_GSER);
      break;
    case TRY_CONNECT_TX_GSER:
      enter(TRY_CONNECT_RX_GSER);
      sendNow(cmd::kGser);
      break;
    case TX_VOICE_DOWNLOAD:
      enter(CONNECTED_IDLE);
      retryClip();
      break;
    case TX_VOICE_INDEX:
      enter(RX_VOICE_INDEX);
      expect(eSERIAL_RX_VOICE_INDEX);
      listener_.listCleared(TableId::Voice);
      sendNow(cmd::kVoiceIndex);
      break;
    case TX_LOG_HISTORY:
      enter(RX_LOG_HISTORY);
      expect(eSERIAL_RX_LOG_HISTORY);
      logTransferMode_ = kLogTransferIndex;
      walk_.stop();
      listener_.listCleared(TableId::Log);
      sendNow(cmd::kLogHistory);
      break;
    default:
      break;
  }
  if (sent && !written) {
    message(kPowerOff);
    autoIndexUpdate_ = false;
  }
  // Actions queued behind a transfer run once the link is at rest again.
  runWaitingActions();
}

// ---- ports ------------------------------------------------------------------

void LinkEngine::portOpened(int generation) {
  if (generation != portGeneration_.load()) return;  // a later port is open already
  // A port opened again (a replug) is identified as the first one was: the
  // tick starts at the initial state.
  if (status_ == SERIAL_PORT_INITIAL) return;
  autoIndexUpdate_ = false;
  expect(eSERIAL_RX_RESPONSE);
  logTransferMode_ = kLogTransferIndex;
  walk_.stop();
  enter(SERIAL_PORT_INITIAL);
}

void LinkEngine::portOpening() {
  identity_ = {};
  portNotice_ = localized("open_serial_port");
}

void LinkEngine::receiveLoopEnded(int generation) {
  // A loop ended by opening the next port is no loss of the new link; a
  // transfer the old one carried still ends.
  if (generation != portGeneration_.load()) {
    endTransfersInFlight("recive_fail");
    return;
  }
  log(LogLevel::Warning, "serial port closed: the link to the instrument is lost.");
  instrumentGone();
  listener_.portLost();
}

void LinkEngine::Reconnect() {
  if (!hooks_.portOpen()) {
    log(LogLevel::Warning, "Reconnect:serialFileDescriptor -1.");
    return;
  }
  // A fresh start: "Disconnect" or the reason of a failure gives way to the
  // lists, and the identity is asked for again.
  identity_ = {};
  showConnectedLayout();
  enter(TRY_CONNECT_RX_KIND);
  expect(eSERIAL_RX_RESPONSE);
  autoIndexUpdate_ = true;
  send(cmd::kKind);
}

void LinkEngine::reconnectPressed() {
  enter(SERIAL_DISCONNECTED);
  Reconnect();
}

void LinkEngine::showConnectedLayout() {
  listsLayout_ = true;
  disconnectShown_ = false;
  failureReason_.clear();
}

// ---- the closing "#detail" and the actions that wait ------------------------

void LinkEngine::sendClosingDetail() {
  closingReplyPending_ = true;
  closingReply_.clear();
  if (!send(cmd::kDetail)) {
    closingReplyPending_ = false;
    postMessage(kPowerOff);
  }
  post([this] { armClosingReplyTimer(); });
}

// The one rule for a closing reply that never comes: after half a second it
// is taken as lost, for every waiter alike (actions, the rest check of the
// command line, the controls).
void LinkEngine::armClosingReplyTimer() {
  if (closingReplyTimer_) loop_.stopTimer(closingReplyTimer_);
  closingReplyTimer_ = 0;
  if (!closingReplyPending_) {
    closingReplySettled();
    return;
  }
  closingReplyTimer_ = loop_.startTimer(kClosingReplyMs, [this] {
    if (closingReplyPending_) log(LogLevel::Warning, "closing #detail: no reply after %d ms", kClosingReplyMs);
    closingReplyPending_ = false;
    closingReply_.clear();
    closingReplySettled();
    listener_.eventHandled();
  });
}

void LinkEngine::closingReplySettled() {
  if (closingReplyTimer_) loop_.stopTimer(closingReplyTimer_);
  closingReplyTimer_ = 0;
  if (closingReplyPending_) return;
  runWaitingActions();
}

void LinkEngine::runWaitingActions() {
  while (!waitingActions_.empty() && linkAtRest()) {
    std::function<void()> action = std::move(waitingActions_.front().run);
    waitingActions_.pop_front();
    runningWaitingAction_ = true;
    action();
    runningWaitingAction_ = false;
  }
}

bool LinkEngine::linkAtRest() const {
  return status_ == CONNECTED_IDLE && !autoIndexUpdate_ && !closingReplyPending_ && timer1_ == 0 && !clip_.active() &&
         logTransferMode_ == kLogTransferIndex;
}

bool LinkEngine::quietFor(WaitingAction action, std::function<void()> run) {
  // An action taken from the queue asks again: it goes ahead of those behind it.
  if (!closingReplyPending_ && (waitingActions_.empty() || runningWaitingAction_)) return true;
  // Pressed again, an action keeps its place; a different one queues behind it.
  for (auto& waiting : waitingActions_) {
    if (waiting.action == action) {
      waiting.run = std::move(run);
      return false;
    }
  }
  waitingActions_.push_back({action, std::move(run)});
  if (!closingReplyPending_) runWaitingActions();
  return false;
}

// ---- the link failing ---------------------------------------------------------

void LinkEngine::endTransfersInFlight(const char* messageKey) {
  if (timer1_ != 0) {
    // The clip ends through the voice watchdog's own give-up, now rather
    // than after its stall time: no more bytes can come.
    clip_.stallNow();
    timer1Call();
    stopTimer1();
  }
  if (status_ == TRY_RX_VOICE_WAIT && clip_.retries() > 0) {
    // A retry waiting for its wait level (also one the give-up above just
    // began, the clip being short by less than a chunk): its staging file
    // is held still, and the clip ends here, with its outcome.
    clip_.CloseVoiceBinary();
    clip_.clipEnded();
    message(localized(messageKey));
    listener_.downloadEnded({Outcome::Voice, false, {}, localized(messageKey)});
  }
  if (logTransferMode_ == kLogTransferDownload) {
    // The CSV is written only from a whole block: nothing is left behind.
    logTransferMode_ = kLogTransferIndex;
    message(localized(messageKey));
    listener_.downloadEnded({Outcome::Log, false, {}, localized(messageKey)});
  }
}

void LinkEngine::enterFailedState() {
  enter(SERIAL_DISCONNECTED);
  autoIndexUpdate_ = false;
  expect(eSERIAL_RX_RESPONSE);
  logTransferMode_ = kLogTransferIndex;
  walk_.stop();
  blockBytes_ = 0;
  closingReplyPending_ = false;
  closingReply_.clear();
  if (closingReplyTimer_) loop_.stopTimer(closingReplyTimer_);
  closingReplyTimer_ = 0;
  clip_.clipEnded();  // a clip of the next link starts afresh
  gone_ = false;
  waitingActions_.clear();  // they were meant for the link that failed
}

void LinkEngine::instrumentGone() {
  if (status_ == SERIAL_DISCONNECTED && !hooks_.portReady() && timer1_ == 0) {
    gone_ = true;
    disconnectShown_ = true;
    return;  // handled already (the registry and the port both tell)
  }
  // Told from the state before it is reset: what the loss cut short. A
  // transfer in flight ends with it instead of the plain failure.
  const std::string told = LinkLossMessageId(LinkLossPhaseOf(
      status_, expected_.type(), logTransferMode_, timer1_ != 0 || clip_.retries() > 0));
  lossMessageId_ = told;
  endTransfersInFlight("recive_fail");
  lossMessageId_.clear();
  enterFailedState();
  gone_ = true;
  disconnectShown_ = true;
  if (!told.empty() && told != LinkLossMessageId(LinkLossPhase::Download)) message(localized(told));
}

void LinkEngine::replyTimedOut() {
  log(LogLevel::Warning, "no reply from the instrument in state %d: given up.", static_cast<int>(status_));
  const bool transfer = status_ == TRY_RX_VOICE_WAIT || logTransferMode_ == kLogTransferDownload;
  if (transfer) {
    // A download that stopped: told as the voice watchdog tells it, and the
    // link stays up for the next try.
    endTransfersInFlight("recive_fail");
    expect(eSERIAL_RX_RESPONSE);
    blockBytes_ = 0;
    enter(CONNECTED_IDLE);
    return;
  }
  // Identification or an index load: only a new start can tell what the
  // instrument is doing.
  enterFailedState();
  message(localized("link_no_reply"));
}

void LinkEngine::linkFailed(const char* reasonKey) {
  enterFailedState();
  // Beside the lists, not in their place: the captions stay, and the
  // tables and buttons are switched off.
  failureReason_ = localized(reasonKey);
}

bool LinkEngine::linkGone() const { return status_ == SERIAL_DISCONNECTED || !hooks_.deviceAttached() || !hooks_.portReady(); }

void LinkEngine::reset() {
  stopTimer1();
  clip_.CloseVoiceBinary();
  clip_.clipEnded();
  clip_.setWaitLevelIndex(0);
  enterFailedState();
  enter(SERIAL_PORT_INITIAL);
  voiceAckMode_ = false;
  voiceIndex_ = nullptr;
  ring_ = {};
  walk_ = {};
  identity_ = {};
  gone_ = false;
  failureReason_.clear();
  progress_ = {};
  lastProgress_ = {};
  ticksWithoutProgress_ = 0;
  listener_.listCleared(TableId::Voice);
  listener_.listCleared(TableId::Log);
}

// ---- progress -----------------------------------------------------------------

void LinkEngine::showProgress(bool shown) { progress_.shown = shown; }

void LinkEngine::setProgress(double percent) { progress_.percent = percent; }

// ---- the snapshot ---------------------------------------------------------------

bool LinkEngine::processingNow() const {
  return clip_.active() && status_ == CONNECTED_IDLE && hooks_.deviceAttached();
}

LinkSnapshot LinkEngine::snapshot() const {
  LinkSnapshot snap;
  snap.portOpen = hooks_.portReady();
  snap.atRest = linkAtRest();
  snap.identity = identity_;
  snap.divesHeld = walk_.divesHeld();
  snap.listsLayout = listsLayout_;
  snap.disconnectShown = disconnectShown_;
  snap.notice = listsLayout_ ? failureReason_ : portNotice_;
  snap.progress = progress_;
  const bool transfer = timer1_ != 0 || clip_.active() || logTransferMode_ == kLogTransferDownload;
  switch (status_) {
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
      } else if (autoIndexUpdate_) {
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

}  // namespace bx
