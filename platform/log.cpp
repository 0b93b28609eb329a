#include "platform/log.h"

#include <syslog.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/system_log.h"

namespace bx {
namespace {

using Clock = std::chrono::steady_clock;
// The time the stderr mirror counts from; set before main() runs.
const Clock::time_point g_start = Clock::now();

int syslogPriority(LogLevel level) {
  switch (level) {
    case LogLevel::Error:
      return LOG_ERR;
    case LogLevel::Warning:
      return LOG_WARNING;
    case LogLevel::Info:
      return LOG_INFO;
    case LogLevel::Debug:
      return LOG_DEBUG;
  }
  return LOG_INFO;
}

struct Line {
  LogLevel level;
  Clock::time_point at;
  std::string text;
};

using Capture = std::function<void(LogLevel, const std::string&)>;

class LogWriter {
 public:
  LogWriter() {
    const char* env = std::getenv("BNTHVXDL_LOG_STDERR");
    toStderr_ = env && std::string(env) == "1";
    openlog("Bnthvxdl", LOG_PID | LOG_NDELAY, LOG_USER);
    thread_ = std::thread([this] { run(); });
  }
  ~LogWriter() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    closelog();
  }

  void log(LogLevel level, std::string text) {
    Line line{level, Clock::now(), std::move(text)};
    if (hasCapture_.load(std::memory_order_acquire)) {
      Capture capture;
      {
        std::lock_guard lock(mutex_);
        capture = capture_;
      }
      if (capture) capture(line.level, line.text);
    }
    bool wasEmpty;
    {
      std::lock_guard lock(mutex_);
      wasEmpty = queue_.empty();
      queue_.push_back(std::move(line));
      ++pushed_;
    }
    // The writer takes whatever has queued up; waking it for every line of
    // the receive path would cost more than writing the lines.
    if (wasEmpty) wake_.notify_one();
  }

  void setCapture(Capture capture) {
    std::lock_guard lock(mutex_);
    hasCapture_.store(static_cast<bool>(capture), std::memory_order_release);
    capture_ = std::move(capture);
  }
  void setStderr(bool on) {
    std::lock_guard lock(mutex_);
    toStderr_ = on;
  }
  void flush() {
    std::unique_lock lock(mutex_);
    const unsigned long long target = pushed_;
    wake_.notify_one();
    done_.wait(lock, [&] { return written_ >= target; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty() && stopping_) return;
      std::deque<Line> batch;
      batch.swap(queue_);
      const bool toStderr = toStderr_;
      const bool stopping = stopping_;
      lock.unlock();
      const bool toSyslog = syslogAvailable();
      for (const auto& line : batch) {
        if (toSyslog) syslog(syslogPriority(line.level), "%s", line.text.c_str());
        if (toStderr) {
          const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(line.at - g_start).count();
          std::fprintf(stderr, "%4lld.%03lld %s: %s\n", static_cast<long long>(ms / 1000),
                       static_cast<long long>(ms % 1000), logLevelName(line.level), line.text.c_str());
        }
      }
      if (toStderr) std::fflush(stderr);
      // A short pause lets a burst of lines gather into one batch.
      if (batch.size() > 1 && !stopping) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      lock.lock();
      written_ += batch.size();
      done_.notify_all();
    }
  }

  // Without a system log socket (a container, a CI machine) every syslog()
  // call would try to connect again; look for the socket now and then.
  bool syslogAvailable() {
    const auto now = std::chrono::steady_clock::now();
    if (now - syslogCheckedAt_ > std::chrono::seconds(5) || !syslogChecked_) {
      syslogPresent_ = systemLogPresent();
      syslogCheckedAt_ = now;
      syslogChecked_ = true;
    }
    return syslogPresent_;
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Line> queue_;
  Capture capture_;
  unsigned long long pushed_ = 0;
  unsigned long long written_ = 0;
  std::atomic<bool> hasCapture_{false};
  bool syslogChecked_ = false;
  bool syslogPresent_ = false;
  std::chrono::steady_clock::time_point syslogCheckedAt_{};
  bool toStderr_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

LogWriter& writer() {
  static LogWriter instance;
  return instance;
}

}  // namespace

namespace {

void appendHex(std::string& out, unsigned char c) {
  static const char hex[] = "0123456789abcdef";
  out += "\\x";
  out += hex[c >> 4];
  out += hex[c & 0xf];
}

// The length of the valid UTF-8 sequence that starts at text[at], or 0.
// Overlong forms, surrogates and values past U+10FFFF are not valid.
size_t utf8SequenceLength(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length;
  unsigned char low = 0x80, high = 0xbf;  // bounds of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return 0;
  }
  return length;
}

void appendLine(std::string& line, const char* format, va_list args) {
  char small[512];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  if (n < 0) {
    line = format;
  } else if (static_cast<size_t>(n) < sizeof small) {
    line.assign(small, static_cast<size_t>(n));
  } else {
    line.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(line.data(), line.size(), format, copy);
    line.resize(static_cast<size_t>(n));
  }
  va_end(copy);
}

bool isPlainPrintable(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f) return false;
  }
  return true;
}

}  // namespace

std::string escapeControl(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\t') {
        out += "\\t";
      } else if (c < 0x20 || c == 0x7f) {
        appendHex(out, c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const size_t length = utf8SequenceLength(text, i);
    // U+0080..U+009F is C2 80..C2 9F: the 8-bit controls, CSI among them.
    const bool c1 = length == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f;
    if (length == 0) {
      // Not text: a raw byte that a terminal might take as a C1 control is
      // escaped; other stray bytes cannot act and are kept as they came.
      if (c <= 0x9f) {
        appendHex(out, c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
    } else if (c1) {
      appendHex(out, c);
      appendHex(out, static_cast<unsigned char>(text[i + 1]));
      i += 2;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

const char* logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Error:
      return "error";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Info:
      return "info";
    case LogLevel::Debug:
      return "debug";
  }
  return "info";
}

void log(LogLevel level, const char* format, ...) {
  std::string line;
  va_list args;
  va_start(args, format);
  appendLine(line, format, args);
  va_end(args);
  // Most lines are plain printable ASCII (the receive path's counts among
  // them): those need no second pass or copy.
  writer().log(level, isPlainPrintable(line) ? std::move(line) : escapeControl(line));
}

void setLogToStderr(bool on) { writer().setStderr(on); }
void setLogCapture(std::function<void(const std::string&)> capture) {
  if (!capture) {
    writer().setCapture(nullptr);
    return;
  }
  writer().setCapture([capture = std::move(capture)](LogLevel, const std::string& line) { capture(line); });
}
void setLogCaptureWithLevel(std::function<void(LogLevel, const std::string&)> capture) {
  writer().setCapture(std::move(capture));
}
void flushLog() { writer().flush(); }

}  // namespace bx
