#include "link/serial_port.h"

#include <unistd.h>

#include <cerrno>

#include "platform/log.h"
#include "platform/os_error.h"

namespace bx {

const char* serialOpenHintKey(int osError) {
  switch (osError) {
    case EACCES:
    case EPERM:
      return "serial_permission_hint";
    case EBUSY:
    case EWOULDBLOCK:
      return "serial_busy_hint";
    default:
      return nullptr;
  }
}

SerialPort::SerialPort(Hooks hooks) : hooks_(std::move(hooks)) {}

SerialPort::~SerialPort() { close(); }

void SerialPort::close() { closeAndJoin(); }

void SerialPort::closeAndJoin() {
  {
    std::lock_guard lock(fdMutex_);
    serialFileDescriptor_.store(-1);
  }
  if (receiveThread_.joinable()) {
    wake_.wake();
    // The loop sees the closed port (or the wake) and ends; only then may
    // its descriptor go, so that its wait never meets a reused number.
    receiveThread_.join();
  }
  readThreadRunning_.store(false);
  // Whatever was still queued was for the port that is going: never for
  // the next one.
  dropQueue();
  std::lock_guard lock(fdMutex_);
  line_.close();
}

void SerialPort::dropQueue() {
  std::lock_guard lock(queueMutex_);
  settle(queue_.size() + (writing_ ? 1 : 0));
  writing_.reset();
  queue_.clear();
}

void SerialPort::settle(unsigned long long count) {
  if (count == 0) return;
  settled_ += count;
  settledChanged_.notify_all();
}

bool SerialPort::waitForQueuedWrites(std::chrono::milliseconds limit) {
  std::unique_lock lock(queueMutex_);
  const unsigned long long target = queued_;
  return settledChanged_.wait_for(lock, limit, [&] { return settled_ >= target; });
}

std::string SerialPort::fail(const char* error, int err) {
  log(LogLevel::Error, "serial port open error:%s no:%d", error, err);
  log(LogLevel::Error, "serial port open error reason: %s", osErrorText(err).c_str());
  {
    std::lock_guard lock(failureMutex_);
    lastFailure_ = SerialOpenFailure{error, err, osErrorText(err)};
  }
  if (hooks_.openFailed) hooks_.openFailed();
  return error;
}

SerialOpenFailure SerialPort::lastOpenFailure() const {
  std::lock_guard lock(failureMutex_);
  return lastFailure_;
}

std::string SerialPort::openSerialPort(const std::string& path, unsigned baud) {
  // A new port replaces the old one only after the old loop has ended.
  closeAndJoin();
  if (!wake_.valid()) return fail("Error: couldn't open serial port", errno);
  SerialLine::OpenResult opened;
  {
    std::lock_guard lock(fdMutex_);
    opened = line_.open(path, baud);
    if (!opened.error) serialFileDescriptor_.store(line_.fd());
  }
  // Outside the lock: the failure hook may post to a window that writes.
  if (opened.error) return fail(opened.error, opened.osError);
  {
    std::lock_guard lock(failureMutex_);
    lastFailure_ = {};
  }
  log(LogLevel::Info, "serial port open:%s", path.c_str());
  if (hooks_.opened) hooks_.opened();
  receiveThread_ = std::thread([this] {
    if (hooks_.receiveLoop) hooks_.receiveLoop();
  });
  return "";
}

bool SerialPort::writeString(std::string_view command) {
  // A true result only promises that a port was open and the command is on
  // its way; a write the line refuses later is logged with its reason,
  // reported through writeFailed and otherwise left to the reply timeouts.
  bool open;
  {
    // Checked under the queue's lock: a close marks the port closed before
    // it drops the queue, so no command outlives the port it was for.
    std::lock_guard lock(queueMutex_);
    open = serialFileDescriptor_.load() != -1;
    if (open) {
      queue_.push_back(
          Pending{std::string(command), Clock::now() + std::chrono::milliseconds(writeDeadlineMs_.load())});
      ++queued_;
    }
  }
  if (!open) {
    log(LogLevel::Error, "writeString:serialFileDescripter %d", -1);
    return false;
  }
  wake_.wake();
  log(LogLevel::Debug, "writeString:%-.28s", std::string(command).c_str());
  return true;
}

bool SerialPort::writeQueued(int fd) {
  for (;;) {
    if (!writing_) {
      std::lock_guard lock(queueMutex_);
      if (queue_.empty()) return true;
      writing_ = std::move(queue_.front());
      queue_.pop_front();
    }
    Pending& command = *writing_;
    const ssize_t n = ::write(fd, command.bytes.data() + command.written, command.bytes.size() - command.written);
    if (n >= 0) {
      command.written += static_cast<size_t>(n);
      if (command.written == command.bytes.size()) {
        writing_.reset();
        std::lock_guard lock(queueMutex_);
        settle(1);
      }
      if (n > 0 || !writing_) continue;
      errno = EAGAIN;  // took nothing: as a full line
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      failWrite(errno);
      continue;
    }
    // The line is full. A late command that the line still takes is not
    // failed: only one that waits past its deadline is.
    if (Clock::now() >= command.deadline) {
      failWrite(ETIMEDOUT);
      continue;
    }
    return false;
  }
}

void SerialPort::failWrite(int err) {
  SerialWriteFailure failure{writing_ ? writing_->bytes.substr(0, 28) : std::string(), err, 0};
  {
    std::lock_guard lock(queueMutex_);
    failure.dropped = queue_.size();
    settle(queue_.size() + (writing_ ? 1 : 0));
    writing_.reset();
    queue_.clear();
  }
  log(LogLevel::Warning, "writeString failed: %s", osErrorText(err).c_str());
  if (failure.dropped > 0) log(LogLevel::Warning, "writeString: %zu queued commands dropped", failure.dropped);
  if (hooks_.writeFailed) hooks_.writeFailed(failure);
}

int SerialPort::writeWaitMs() const {
  if (!writing_) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(writing_->deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

long SerialPort::read(uint8_t* buffer, size_t size) {
  for (;;) {
    const int fd = serialFileDescriptor_.load();
    if (fd == -1) return kWoken;
    const bool waitingToWrite = !writeQueued(fd);
    // The port is non-blocking: bytes already waiting (the usual case
    // during a clip) cost one call, and an empty line never blocks here.
    const ssize_t n = ::read(fd, buffer, size);
    if (n > 0) return n;
    if (n == 0) {
      // A hung-up tty (the instrument unplugged) reads 0 for ever: that is
      // the failed read, or the loop would spin on it.
      errno = EIO;
      return -1;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    const WakeChannel::Events seen = wake_.waitFor(fd, waitingToWrite, waitingToWrite ? writeWaitMs() : -1);
    if (seen.failed) return -1;
    // A wake is a queued command or a close: the close is seen above.
    // Anything else means trying again: the read gives the bytes, the
    // hang-up, or EAGAIN when another reader was quicker; the write goes on
    // or meets its deadline.
  }
}

void SerialPort::closeFromReceiveLoop() {
  std::lock_guard lock(fdMutex_);
  serialFileDescriptor_.store(-1);
  dropQueue();
  line_.close();
}

}  // namespace bx
