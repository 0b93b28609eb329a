#pragma once
// The one reader of the port. The protocol has no framing of its own, so
// each read gets its meaning from the payload expected now: a text reply is
// one read; the voice index runs to its CR LF; the history is one 32-byte
// record; a dive block is 4096 bytes. Complete units go to the sink in
// arrival order, on this thread; the sink hands them to the main thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/link_state.h"

namespace bx {

class SerialPort;

class ReceiveSink {
 public:
  virtual ~ReceiveSink() = default;
  // One read while a response is expected, bytes as received.
  virtual void textReply(std::string bytes) = 0;
  // The whole collected voice index, bytes as received.
  virtual void voiceIndex(std::string bytes) = 0;
  // Clip bytes, handled on this thread (the one fast path).
  virtual void clipBytes(const uint8_t* bytes, size_t size) = 0;
  virtual void logHistory(const std::array<uint8_t, 32>& record) = 0;
  // Bytes of the dive block so far (kLogBlockSize + 1: too long to be one).
  virtual void blockProgress(int bytesSoFar) = 0;
  virtual void logBlock(std::vector<uint8_t> block) = 0;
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

  ReceiveLoop(SerialPort& port, const PayloadExpectation& expected, ReceiveSink& sink);

  // Runs until the port fails or is closed.
  void reciveThread();

  // One read's worth of bytes, as the loop would handle it. Public so that
  // framing can be tested byte for byte without a port.
  void dispatch(const uint8_t* bytes, size_t n);

 private:
  void startUnit(uint32_t sequence);
  void dispatchVoiceIndex(const uint8_t* bytes, size_t n);
  void dispatchLogData(const uint8_t* bytes, size_t n);

  SerialPort* port_;
  const PayloadExpectation& expected_;
  ReceiveSink& sink_;
  uint8_t readBuffer_[kReadSize];
  std::vector<uint8_t> voiceReadBuffer_;
  uint32_t sequence_ = 0;  // of the payload whose unit is being collected
  std::string voiceIndex_;  // the reply so far, at most kVoiceIndexSize bytes
  size_t voiceIndexDropped_ = 0;
  std::vector<uint8_t> diveLogBlock_;
  int blockLength_ = 0;  // bytes of the block so far; kLogBlockSize + 1: too long
  bool blockOverflowLogged_ = false;
};

}  // namespace bx
