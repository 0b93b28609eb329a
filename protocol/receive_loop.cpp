#include "protocol/receive_loop.h"

#include <cerrno>
#include <cstring>

#include "link/serial_port.h"
#include "platform/log.h"
#include "platform/os_error.h"
#include "platform/thread_priority.h"
#include "protocol/shared_state.h"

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

ReceiveLoop::ReceiveLoop(SerialPort& port, SharedState& state, ReceiveHandlers& handlers)
    : port_(port), state_(state), handlers_(handlers) {
  g_dive_log_block.reserve(kLogBlockSize);
  voiceReadBuffer_.resize(kVoiceReadSize);
}

void ReceiveLoop::reciveThread() {
  port_.setReadThreadRunning(true);
  raiseThreadPriority();
  voiceIndex_.clear();
  voiceIndexDropped_ = 0;
  for (;;) {
    if (port_.serialFileDescriptor() == -1) break;
    // The size is chosen by the payload expected now; the bytes still get
    // their meaning from the state when they are dispatched.
    const bool clip = state_.g_receive_data_type_is_voice_record.load() == eSERIAL_RX_VOICE_DATA;
    uint8_t* buffer = clip ? voiceReadBuffer_.data() : b_cdc_acm_rx_buffer;
    const long n = port_.read(buffer, clip ? kVoiceReadSize : kReadSize);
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
  port_.closeFromReceiveLoop();
  port_.setReadThreadRunning(false);
}

void ReceiveLoop::dispatch(const uint8_t* bytes, size_t n) {
  switch (state_.g_receive_data_type_is_voice_record.load()) {
    case eSERIAL_RX_RESPONSE:
      dispatchResponse(bytes, n);
      break;
    case eSERIAL_RX_VOICE_INDEX:
      dispatchVoiceIndex(bytes, n);
      break;
    case eSERIAL_RX_VOICE_DATA:
      handlers_.voiceData(bytes, n);
      break;
    case eSERIAL_RX_LOG_HISTORY:
      if (n == 32) handlers_.logHistory(bytes);
      break;
    case eSERIAL_RX_LOG_DATA:
      dispatchLogData(bytes, n);
      break;
    default:
      break;  // no such payload: dropped
  }
}

void ReceiveLoop::dispatchResponse(const uint8_t* bytes, size_t n) {
  // Each read is one whole reply; the terminating zero makes it a text even
  // when the read filled the buffer.
  uint8_t terminated[kReadSize + 1];
  const size_t length = n < kReadSize ? n : kReadSize;
  std::memcpy(terminated, bytes, length);
  terminated[length] = 0;
  const std::string_view raw(reinterpret_cast<const char*>(terminated), length);
  const std::string_view text = textOf(terminated, length);
  switch (state_.g_serial_port_status.load()) {
    case TRY_CONNECT_RX_KIND:
      log(LogLevel::Info, "g_serial_port_status == TRY_CONNECT_RX_KIND.");
      handlers_.kindReply(raw);
      break;
    case TRY_CONNECT_RX_DETAIL:
      log(LogLevel::Info, "g_serial_port_status == TRY_CONNECT_RX_DETAIL.");
      handlers_.detailReply(text);
      break;
    case TRY_CONNECT_RX_GSER:
      log(LogLevel::Info, "g_serial_port_status == TRY_CONNECT_RX_GSER.");
      handlers_.gserReply(text);
      break;
    case TRY_RX_VOICE_WAIT:
      log(LogLevel::Info, "g_serial_port_status == TRY_RX_VOICE_WAIT.");
      handlers_.cdcwaitReply(text);
      break;
    default:
      log(LogLevel::Info, "Reciving other commands:%s", std::string(text).c_str());
      handlers_.otherReply(text);
      break;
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
  const std::string collected = std::move(voiceIndex_);
  voiceIndex_.clear();
  voiceIndexDropped_ = 0;
  handlers_.voiceIndex(collected);
}

void ReceiveLoop::dispatchLogData(const uint8_t* bytes, size_t n) {
  const int length = state_.g_dive_log_block_length.load();
  if (length == 0) {
    g_dive_log_block.assign(bytes, bytes + n);
    blockOverflowLogged_ = false;
  } else if (g_dive_log_block.size() < static_cast<size_t>(kLogBlockSize) + 1) {
    // Bytes past the block's size mean it can never complete; keep only
    // enough to know that, so the buffer stays bounded.
    const size_t room = kLogBlockSize + 1 - g_dive_log_block.size();
    g_dive_log_block.insert(g_dive_log_block.end(), bytes, bytes + (n < room ? n : room));
  }
  // Past the block's size the count only has to say "too long": it stops
  // there, so a device that keeps sending can never wrap it round to 4096.
  const bool tooLong = length > kLogBlockSize || n > static_cast<size_t>(kLogBlockSize - length);
  const int total = tooLong ? kLogBlockSize + 1 : length + static_cast<int>(n);
  state_.g_dive_log_block_length.store(total);
  if (total != kLogBlockSize) {
    if (total > kLogBlockSize && !blockOverflowLogged_) {
      // Logged once, at the read that overran, so the count is still exact.
      log(LogLevel::Error, "g_dive_log_block overflow:%lld", static_cast<long long>(length) + static_cast<long long>(n));
      blockOverflowLogged_ = true;
    }
    return;
  }
  handlers_.logBlock(g_dive_log_block);
  state_.g_dive_log_block_length.store(0);
}

}  // namespace bx
