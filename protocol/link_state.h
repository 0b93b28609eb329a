#pragma once
// The protocol's states and the payloads the receive thread frames. The
// state pairs each reply with the command it answers (nothing in a reply
// says so); the payload expectation tells the receive loop how to frame what
// arrives next. Values are the instrument protocol's own; gaps are never
// assigned. The link engine is the one writer of both.
#include <atomic>
#include <cstdint>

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

// What the receive thread is to frame next, and how many times it was set:
// a payload set again (the next dive block, the next index reply) starts a
// new unit even when its type is the same, so the loop never joins the
// bytes of two requests. Written on the main thread, read on the receive
// thread.
class PayloadExpectation {
 public:
  struct Value {
    ReceiveDataType type;
    uint32_t sequence;
  };
  void expect(ReceiveDataType type) {
    const uint64_t next = ((packed_.load() >> 8) + 1) << 8 | static_cast<uint8_t>(type);
    packed_.store(next);
  }
  ReceiveDataType type() const { return static_cast<ReceiveDataType>(packed_.load() & 0xff); }
  Value value() const {
    const uint64_t packed = packed_.load();
    return {static_cast<ReceiveDataType>(packed & 0xff), static_cast<uint32_t>(packed >> 8)};
  }

 private:
  std::atomic<uint64_t> packed_{eSERIAL_RX_RESPONSE};
};

}  // namespace bx
