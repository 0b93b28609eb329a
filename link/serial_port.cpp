#include "link/serial_port.h"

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
  std::lock_guard lock(fdMutex_);
  line_.close();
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
  std::lock_guard lock(fdMutex_);
  if (serialFileDescriptor_.load() == -1) {
    log(LogLevel::Error, "writeString:serialFileDescripter %d", -1);
    return false;
  }
  // A true result only promises that a port was open; a write the line
  // refused is logged with its reason and left to the reply timeouts.
  if (!line_.writeAll(command.data(), command.size())) {
    log(LogLevel::Warning, "writeString failed: %s", osErrorText(errno).c_str());
  }
  log(LogLevel::Debug, "writeString:%-.28s", std::string(command).c_str());
  return true;
}

long SerialPort::read(uint8_t* buffer, size_t size) {
  for (;;) {
    const int fd = serialFileDescriptor_.load();
    if (fd == -1) return kWoken;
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
    switch (wake_.wait(fd)) {
      case WakeChannel::Wait::Woken:
        return kWoken;
      case WakeChannel::Wait::Failed:
        return -1;
      case WakeChannel::Wait::Readable:
      case WakeChannel::Wait::HungUp:
        // Read again: it gives the bytes, the hang-up, or EAGAIN when
        // another reader was quicker, which only means waiting again.
        break;
    }
  }
}

void SerialPort::closeFromReceiveLoop() {
  std::lock_guard lock(fdMutex_);
  serialFileDescriptor_.store(-1);
  line_.close();
}

}  // namespace bx
