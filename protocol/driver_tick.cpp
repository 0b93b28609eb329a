/*
 * Moves the link's state machine on by one step per tick. timer2Call first checks that the device
 * still exists, then lets watchReply end a stalled wait, and only then acts on the status it read
 * at the start. Steps that send a command first store the receiving status, which awaitingReply
 * recognises on later ticks.
 */
#include "protocol/driver_tick.h"

#include "protocol/commands.h"
#include "protocol/link_session.h"

namespace bx {

bool DriverTick::awaitingReply() const {
  const SharedState& s = c_.state();
  switch (s.g_serial_port_status.load()) {
    case TRY_CONNECT_RX_KIND:
    case TRY_CONNECT_RX_DETAIL:
    case TRY_CONNECT_RX_GSER:
    case TRY_RX_VOICE_WAIT:
    case RX_VOICE_INDEX:
    case RX_LOG_HISTORY:  // the history record and the index walk's blocks
      return true;
    // Idle alone is no wait; the transfer mode and the payload type must both say that a dive
    // block is due.
    case CONNECTED_IDLE:  // a dive download's block
      return s.g_log_transfer_mode.load() == kLogTransferDownload &&
             s.g_receive_data_type_is_voice_record.load() == eSERIAL_RX_LOG_DATA;
    default:
      return false;
  }
}

// Only the voice download has a watchdog of its own; every other reply that
// stops coming would leave the link waiting for good.
bool DriverTick::watchReply() {
  if (!awaitingReply()) {
    ticksWithoutProgress_ = 0;
    lastProgress_ = {};
    return false;
  }
  const SharedState& s = c_.state();
  const Progress now{s.g_serial_port_status.load(), s.g_receive_data_type_is_voice_record.load(),
                     s.g_log_number.load(), s.g_dive_log_block_length.load(), s.g_log_transfer_mode.load()};
  // The first tick of a wait differs from the reset snapshot and only records it. With a limit of
  // 5, an unchanging wait therefore ends on its sixth tick.
  if (!(now == lastProgress_)) {
    lastProgress_ = now;
    ticksWithoutProgress_ = 0;
    return false;
  }
  if (++ticksWithoutProgress_ < kReplyTimeoutTicks) return false;
  // Cleared before the call so that the next wait starts its count afresh.
  ticksWithoutProgress_ = 0;
  lastProgress_ = {};
  c_.replyTimedOut();
  return true;
}

void DriverTick::timer2Call() {
  SharedState& s = c_.state();
  const int status = s.g_serial_port_status.load();
  // The registry's word counts in every phase: a pulled instrument must not
  // leave identification or an index load waiting.
  if (!c_.deviceExists() && status != SERIAL_PORT_INITIAL && status != SERIAL_DISCONNECTED) {
    c_.instrumentGone();
    return;
  }
  // watchReply stands first because it must run in every phase, including those the second test
  // leaves out. That test relies on the numeric order of the status values.
  if (watchReply() || status >= RX_LOG_HISTORY) return;
  bool sent = false;
  bool written = true;
  auto send = [&](const char* command) {
    sent = true;
    written = c_.writeString(command);
  };
  switch (status) {
    case SERIAL_PORT_INITIAL:
      if (c_.portReady()) {
        c_.showConnectedLayout();
        // Status and payload type are stored before the command is written, so that a quick reply
        // already finds them set.
        s.g_serial_port_status.store(TRY_CONNECT_RX_KIND);
        s.g_receive_data_type_is_voice_record.store(eSERIAL_RX_RESPONSE);
        s.g_auto_index_update.store(1);
        send(cmd::kKind);
      }
      break;
    case TRY_CONNECT_KIND_OK:
      s.g_serial_port_status.store(TRY_CONNECT_TX_DETAIL);
      break;
    case TRY_CONNECT_TX_DETAIL:
      s.g_serial_port_status.store(TRY_CONNECT_RX_DETAIL);
      send(cmd::kDetail);
      break;
    case TRY_CONNECT_DETAIL_OK:
      s.g_serial_port_status.store(TRY_CONNECT_TX_GSER);
      break;
    case TRY_CONNECT_TX_GSER:
      s.g_serial_port_status.store(TRY_CONNECT_RX_GSER);
      send(cmd::kGser);
      break;
    case TX_VOICE_DOWNLOAD:
      // Leaving this status before the call makes one request start one download, and keeps the
      // store from overwriting a status set during the call.
      s.g_serial_port_status.store(CONNECTED_IDLE);
      c_.DownloadVoiceData();
      break;
    case TX_VOICE_INDEX:
      s.g_serial_port_status.store(RX_VOICE_INDEX);
      s.g_receive_data_type_is_voice_record.store(eSERIAL_RX_VOICE_INDEX);
      c_.clearRows(TableId::Voice);
      send(cmd::kVoiceIndex);
      break;
    case TX_LOG_HISTORY:
      s.g_serial_port_status.store(RX_LOG_HISTORY);
      s.g_receive_data_type_is_voice_record.store(eSERIAL_RX_LOG_HISTORY);
      s.g_log_transfer_mode.store(kLogTransferIndex);
      c_.clearRows(TableId::Log);
      send(cmd::kLogHistory);
      break;
    default:
      break;
  }
  if (sent && !written) {
    c_.messageBox("Benthovox power is off");
    // Without the flag, a later serial number reply goes to idle instead of starting the index
    // load. The receiving status is not taken back here.
    s.g_auto_index_update.store(0);
  }
}

}  // namespace bx
