#include "protocol/driver_tick.h"

#include "protocol/commands.h"
#include "protocol/link_session.h"

namespace bx {

void DriverTick::timer2Call() {
  SharedState& s = c_.state();
  const int status = s.g_serial_port_status.load();
  if (status >= RX_LOG_HISTORY) return;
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
    case CONNECTED_IDLE:
      if (!c_.deviceExists()) {
        c_.showDisconnected();
        s.g_serial_port_status.store(SERIAL_DISCONNECTED);
        c_.DisableButtonControl();
      }
      break;
    case TX_VOICE_DOWNLOAD:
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
    s.g_auto_index_update.store(0);
  }
}

}  // namespace bx
