#include "platform/log.h"

#include <poll.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

// What a queued line costs, near enough: its text and its place in the queue.
size_t costOf(const Line& line) { return sizeof(Line) + line.text.capacity(); }

// The writer waits on standard error a little at a time, so that it sees
// when it must stop.
constexpr int kStderrPollMs = 100;
// A pipe takes a write of this much at once when it polls writable.
constexpr size_t kAtomicWrite = 4096;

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
    // At exit: what standard error has not taken by then is given up, so a
    // pipe that nobody reads cannot keep the program from ending.
    stop(kExitFlushLimit);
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
      queuedBytes_ += costOf(line);
      queue_.push_back(std::move(line));
      ++pushed_;
      if (queuedBytes_ > bound_) makeRoom();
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
  bool flush(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    const unsigned long long target = pushed_;
    wake_.notify_one();
    const bool done = done_.wait_for(lock, limit, [&] { return written_ >= target; });
    if (!done) stuck_ = true;
    return done;
  }
  void setBound(size_t bytes) {
    std::lock_guard lock(mutex_);
    bound_ = bytes;
    if (queuedBytes_ > bound_) makeRoom();
  }
  void stop(std::chrono::milliseconds limit) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
      // A flush that gave up found standard error taking nothing: the exit
      // does not wait for it a second time.
      giveUpAt_ = Clock::now() + (stuck_ ? std::chrono::milliseconds(0) : limit);
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty() && stopping_) return;
      std::deque<Line> batch;
      batch.swap(queue_);
      const size_t taken = batch.size();
      queuedBytes_ = 0;
      if (dropped_ > 0) {
        // In the place of the lines that went, and before the lines after them.
        char text[96];
        std::snprintf(text, sizeof text, "%llu log lines dropped: the log was not taken fast enough", dropped_);
        batch.push_front(Line{LogLevel::Warning, Clock::now(), text});
        dropped_ = 0;
      }
      const bool toStderr = toStderr_;
      const bool stopping = stopping_;
      lock.unlock();
      const bool toSyslog = syslogAvailable();
      std::string out;
      for (const auto& line : batch) {
        if (toSyslog) syslog(syslogPriority(line.level), "%s", line.text.c_str());
        if (toStderr) {
          const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(line.at - g_start).count();
          char prefix[64];
          std::snprintf(prefix, sizeof prefix, "%4lld.%03lld %s: ", static_cast<long long>(ms / 1000),
                        static_cast<long long>(ms % 1000), logLevelName(line.level));
          out += prefix;
          out += line.text;
          out += '\n';
          if (out.size() >= kAtomicWrite) {
            writeStderr(out);
            out.clear();
          }
        }
      }
      if (!out.empty()) writeStderr(out);
      // A short pause lets a burst of lines gather into one batch.
      if (batch.size() > 1 && !stopping) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      lock.lock();
      written_ += taken;
      stuck_ = false;
      done_.notify_all();
    }
  }

  // The oldest debug lines go first, then (when nothing else is left) the
  // oldest lines of any level, until a quarter of the bound is free again:
  // a burst costs one pass, not one per line. The count is logged once the
  // writer catches up.
  void makeRoom() {
    const size_t target = bound_ - bound_ / 4;
    const unsigned long long droppedBefore = dropped_;
    const auto removeWhere = [&](auto&& pick) {
      std::deque<Line> kept;
      for (auto& line : queue_) {
        if (queuedBytes_ > target && pick(line)) {
          queuedBytes_ -= costOf(line);
          ++dropped_;
        } else {
          kept.push_back(std::move(line));
        }
      }
      queue_.swap(kept);
    };
    removeWhere([](const Line& line) { return line.level == LogLevel::Debug; });
    if (queuedBytes_ > target) removeWhere([](const Line&) { return true; });
    // The lines that went count as done for a flush waiting on them.
    written_ += dropped_ - droppedBefore;
    done_.notify_all();
  }

  // Writes to standard error without ever waiting long in one call: the
  // descriptor is shared with the parent and stays blocking, so each write
  // is at most what a pipe takes at once when it polls writable. Once the
  // writer is stopping and its time is up, the rest is given up.
  void writeStderr(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      if (givenUp()) return;
      pollfd out{STDERR_FILENO, POLLOUT, 0};
      const int ready = ::poll(&out, 1, kStderrPollMs);
      if (ready < 0 && errno != EINTR) return;
      if (ready <= 0) continue;
      if (out.revents & (POLLERR | POLLHUP | POLLNVAL)) return;
      const ssize_t n = ::write(STDERR_FILENO, text.data() + done, std::min(kAtomicWrite, text.size() - done));
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        return;
      }
    }
  }

  bool givenUp() {
    std::lock_guard lock(mutex_);
    return stopping_ && Clock::now() >= giveUpAt_;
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
  size_t queuedBytes_ = 0;
  size_t bound_ = kLogQueueBound;
  unsigned long long dropped_ = 0;  // since the writer last said so
  Clock::time_point giveUpAt_{};
  bool stuck_ = false;  // a flush gave up and no batch was written since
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
bool flushLog(std::chrono::milliseconds limit) { return writer().flush(limit); }

namespace testing_hooks {
void setLogQueueBound(size_t bytes) { writer().setBound(bytes); }
}  // namespace testing_hooks

}  // namespace bx
