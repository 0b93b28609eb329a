#pragma once
// The one reader of the port. The protocol has no framing of its own, so
// each read gets its meaning from the payload type and, for text replies,
// from the protocol state; complete units go to the handlers in arrival
// order, on this thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bx {

class SerialPort;
class SharedState;

class ReceiveHandlers {
 public:
  virtual ~ReceiveHandlers() = default;
  virtual void kindReply(std::string_view bytes) = 0;
  virtual void detailReply(std::string_view text) = 0;
  virtual void gserReply(std::string_view text) = 0;
  virtual void cdcwaitReply(std::string_view text) = 0;
  // A text reply in a state that expects none (only logged by the loop).
  virtual void otherReply(std::string_view text) = 0;
  // The whole collected voice index, bytes as received.
  virtual void voiceIndex(std::string_view bytes) = 0;
  virtual void voiceData(const uint8_t* bytes, size_t size) = 0;
  virtual void logHistory(const uint8_t* record32) = 0;
  // One complete 4096-byte block; the mode says index walk or download.
  virtual void logBlock(const std::vector<uint8_t>& block) = 0;
};

class ReceiveLoop {
 public:
  static constexpr size_t kReadSize = 4096;
  // While a clip streams in, a read takes whatever the line holds: the
  // bytes only go on to the file, and fewer, larger reads leave the
  // receive thread less to do per byte.
  static constexpr size_t kVoiceReadSize = 64 * 1024;
  // The voice index holds at most one entry ("YYMMDD_HHMMxx-SSS-EEE,") per
  // block of the ring, and an entry names blocks in three hexadecimal
  // digits: with its header ("NNNN(FFF-LLL),") and CR LF, no reply that
  // lists real recordings is longer than this.
  static constexpr size_t kVoiceIndexSize = 14 + 4096 * 22 + 2;
  static constexpr int kLogBlockSize = 4096;

  ReceiveLoop(SerialPort& port, SharedState& state, ReceiveHandlers& handlers);

  // Runs until the port fails or is closed.
  void reciveThread();

  // One read's worth of bytes, as the loop would handle it. Public so that
  // framing can be tested byte for byte without a port.
  void dispatch(const uint8_t* bytes, size_t n);

  const std::vector<uint8_t>& diveLogBlock() const { return g_dive_log_block; }

 private:
  void dispatchResponse(const uint8_t* bytes, size_t n);
  void dispatchVoiceIndex(const uint8_t* bytes, size_t n);
  void dispatchLogData(const uint8_t* bytes, size_t n);

  SerialPort& port_;
  SharedState& state_;
  ReceiveHandlers& handlers_;
  uint8_t b_cdc_acm_rx_buffer[kReadSize + 1];
  std::vector<uint8_t> voiceReadBuffer_;
  std::string voiceIndex_;  // the reply so far, at most kVoiceIndexSize bytes
  size_t voiceIndexDropped_ = 0;
  std::vector<uint8_t> g_dive_log_block;
  bool blockOverflowLogged_ = false;
};

}  // namespace bx
