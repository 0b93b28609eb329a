#include "protocol/receive_loop.h"

#include <cerrno>
#include <cstring>

#include "link/serial_port.h"
#include "platform/log.h"
#include "platform/os_error.h"
#include "platform/thread_priority.h"

namespace bx {
namespace {

bool containsCrLf(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i + 1 < n; ++i) {
    if (bytes[i] == '\r' && bytes[i + 1] == '\n') return true;
  }
  return false;
}

// The text of a read: its bytes up to the first zero, as a C string would be.
std::string_view textOf(const uint8_t* bytes, size_t n) {
  const void* zero = std::memchr(bytes, 0, n);
  const size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes) : n;
  return {reinterpret_cast<const char*>(bytes), length};
}

}  // namespace

ReceiveLoop::ReceiveLoop(SerialPort& port, const PayloadExpectation& expected, ReceiveSink& sink)
    : port_(&port), expected_(expected), sink_(sink) {
  diveLogBlock_.reserve(kLogBlockSize);
  voiceReadBuffer_.resize(kVoiceReadSize);
}

void ReceiveLoop::reciveThread() {
  port_->setReadThreadRunning(true);
  raiseThreadPriority();
  startUnit(expected_.value().sequence);
  for (;;) {
    if (port_->serialFileDescriptor() == -1) break;
    // The size is chosen by the payload expected now; the bytes still get
    // their meaning from it again when they are dispatched.
    const bool clip = expected_.type() == eSERIAL_RX_VOICE_DATA;
    uint8_t* buffer = clip ? voiceReadBuffer_.data() : readBuffer_;
    const long n = port_->read(buffer, clip ? kVoiceReadSize : kReadSize);
    if (n == SerialPort::kWoken) continue;  // closed by another thread: seen above
    if (n < 0) {
      const int error = errno;
      log(LogLevel::Error, "read error! %ld", n);
      log(LogLevel::Error, "read error reason: %s", osErrorText(error).c_str());
      break;
    }
    if (n == 0) {
      log(LogLevel::Debug, "read non %ld", n);
      continue;
    }
    dispatch(buffer, static_cast<size_t>(n));
  }
  port_->closeFromReceiveLoop();
  port_->setReadThreadRunning(false);
}

void ReceiveLoop::startUnit(uint32_t sequence) {
  sequence_ = sequence;
  voiceIndex_.clear();
  voiceIndexDropped_ = 0;
  diveLogBlock_.clear();
  blockLength_ = 0;
  blockOverflowLogged_ = false;
}

void ReceiveLoop::dispatch(const uint8_t* bytes, size_t n) {
  const PayloadExpectation::Value expected = expected_.value();
  // Bytes of a payload asked for again belong to a new unit.
  if (expected.sequence != sequence_) startUnit(expected.sequence);
  switch (expected.type) {
    case eSERIAL_RX_RESPONSE:
      // Each read is one whole reply.
      sink_.textReply(std::string(reinterpret_cast<const char*>(bytes), n < kReadSize ? n : kReadSize));
      break;
    case eSERIAL_RX_VOICE_INDEX:
      dispatchVoiceIndex(bytes, n);
      break;
    case eSERIAL_RX_VOICE_DATA:
      sink_.clipBytes(bytes, n);
      break;
    case eSERIAL_RX_LOG_HISTORY:
      if (n == 32) {
        std::array<uint8_t, 32> record;
        std::memcpy(record.data(), bytes, record.size());
        sink_.logHistory(record);
      }
      break;
    case eSERIAL_RX_LOG_DATA:
      dispatchLogData(bytes, n);
      break;
    default:
      break;  // no such payload: dropped
  }
}

void ReceiveLoop::dispatchVoiceIndex(const uint8_t* bytes, size_t n) {
  // The index is collected across reads up to its bound; what does not fit
  // is dropped (and counted).
  const size_t room = kVoiceIndexSize - voiceIndex_.size();
  const size_t kept = n < room ? n : room;
  voiceIndex_.append(reinterpret_cast<const char*>(bytes), kept);
  voiceIndexDropped_ += n - kept;
  const std::string readText(textOf(bytes, n));
  log(LogLevel::Debug, "g_receive_data_type_is_voice_record == eSERIAL_RX_VOICE_INDEX.%ld.:%s", static_cast<long>(n),
      readText.c_str());
  if (!containsCrLf(bytes, n)) return;
  if (voiceIndexDropped_ > 0) {
    log(LogLevel::Warning, "voice index longer than %ld bytes: %ld bytes dropped", static_cast<long>(kVoiceIndexSize),
        static_cast<long>(voiceIndexDropped_));
  }
  log(LogLevel::Info, "voice index complete.%ld.:%s", static_cast<long>(voiceIndex_.size()), voiceIndex_.c_str());
  std::string collected = std::move(voiceIndex_);
  voiceIndex_.clear();
  voiceIndexDropped_ = 0;
  sink_.voiceIndex(std::move(collected));
}

void ReceiveLoop::dispatchLogData(const uint8_t* bytes, size_t n) {
  const int length = blockLength_;
  if (diveLogBlock_.size() < static_cast<size_t>(kLogBlockSize) + 1) {
    // Bytes past the block's size mean it can never complete; keep only
    // enough to know that, so the buffer stays bounded.
    const size_t room = kLogBlockSize + 1 - diveLogBlock_.size();
    diveLogBlock_.insert(diveLogBlock_.end(), bytes, bytes + (n < room ? n : room));
  }
  // Past the block's size the count only has to say "too long": it stops
  // there, so a device that keeps sending can never wrap it round to 4096.
  const bool tooLong = length > kLogBlockSize || n > static_cast<size_t>(kLogBlockSize - length);
  blockLength_ = tooLong ? kLogBlockSize + 1 : length + static_cast<int>(n);
  if (blockLength_ != kLogBlockSize) {
    if (blockLength_ > kLogBlockSize && !blockOverflowLogged_) {
      // Logged once, at the read that overran, so the count is still exact.
      log(LogLevel::Error, "g_dive_log_block overflow:%lld", static_cast<long long>(length) + static_cast<long long>(n));
      blockOverflowLogged_ = true;
    }
    if (blockLength_ != length) sink_.blockProgress(blockLength_);
    return;
  }
  std::vector<uint8_t> block = std::move(diveLogBlock_);
  diveLogBlock_.clear();
  diveLogBlock_.reserve(kLogBlockSize);
  blockLength_ = 0;
  sink_.logBlock(std::move(block));
}

}  // namespace bx
