#pragma once
// The protocol state pairs each reply with the command it answers (nothing
// in a reply says so), and the payload type tells the receive loop how to
// frame what arrives next. Values are the instrument protocol's own; gaps are
// never assigned.

namespace bx {

enum SerialPortStatus : int {
  SERIAL_PORT_INITIAL = 0,
  TRY_CONNECT_RX_KIND = 2,
  TRY_CONNECT_KIND_OK = 3,
  TRY_CONNECT_TX_DETAIL = 4,
  TRY_CONNECT_RX_DETAIL = 5,
  TRY_CONNECT_DETAIL_OK = 6,
  TRY_CONNECT_TX_GSER = 7,
  TRY_CONNECT_RX_GSER = 8,
  CONNECTED_IDLE = 9,
  TRY_RX_VOICE_WAIT = 10,
  TX_VOICE_DOWNLOAD = 11,
  TX_VOICE_INDEX = 12,
  RX_VOICE_INDEX = 13,
  TX_LOG_HISTORY = 14,
  RX_LOG_HISTORY = 15,
  SERIAL_DISCONNECTED = 18,
};

enum ReceiveDataType : int {
  eSERIAL_RX_RESPONSE = 0,
  eSERIAL_RX_VOICE_INDEX = 2,
  eSERIAL_RX_VOICE_DATA = 3,
  eSERIAL_RX_LOG_HISTORY = 4,
  eSERIAL_RX_LOG_DATA = 5,
};

enum LogTransferMode : int {
  kLogTransferIndex = 0,
  kLogTransferDownload = 1,
};

}  // namespace bx
