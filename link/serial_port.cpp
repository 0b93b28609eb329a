#include "link/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/serial_linux.h"
#include "platform/log.h"

namespace bx {

SerialPort::SerialPort(Hooks hooks) : hooks_(std::move(hooks)) {}

SerialPort::~SerialPort() { close(); }

void SerialPort::close() { closeAndJoin(); }

void SerialPort::closeAndJoin() {
  {
    std::lock_guard lock(fdMutex_);
    serialFileDescriptor_.store(-1);
  }
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
  }
  // The loop sees the closed port (or the wake) and ends; only then may its
  // descriptor go, so that its poll never meets a reused number.
  if (receiveThread_.joinable()) receiveThread_.join();
  readThreadRunning_.store(false);
  std::lock_guard lock(fdMutex_);
  if (portFd_ >= 0) {
    ::close(portFd_);
    portFd_ = -1;
  }
  if (wakeFd_ >= 0) {
    ::close(wakeFd_);
    wakeFd_ = -1;
  }
}

std::string SerialPort::fail(const char* error, int err) {
  log("serial port open error:%s no:%d", error, err);
  {
    std::lock_guard lock(fdMutex_);
    serialFileDescriptor_.store(-1);
    if (portFd_ >= 0) {
      ::close(portFd_);
      portFd_ = -1;
    }
  }
  if (hooks_.openFailed) hooks_.openFailed();
  return error;
}

std::string SerialPort::openSerialPort(const std::string& path, unsigned baud) {
  // A new port replaces the old one only after the old loop has ended.
  closeAndJoin();

  // Non-blocking so that the open cannot hang waiting for carrier; not the
  // controlling terminal, so that a hang-up sends us no signal.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail("Error: couldn't open serial port", errno);
  {
    std::lock_guard lock(fdMutex_);
    portFd_ = fd;
  }
  // Exclusive use: no other process may open the instrument while we hold it.
  if (ioctl(fd, TIOCEXCL) != 0) return fail("Error: couldn't obtain lock on serial port", errno);
  // Clearing the status flags turns reads back into blocking reads.
  if (fcntl(fd, F_SETFL, 0) != 0) return fail("Error: couldn't obtain lock on serial port", errno);
  if (tcgetattr(fd, &gOriginalTTYAttrs) != 0) return fail("Error: couldn't get serial attributes", errno);
  struct termios raw = gOriginalTTYAttrs;
  // Raw: 8N1, no echo, no line editing, no signals, no output processing; a
  // read returns as soon as one byte is there.
  cfmakeraw(&raw);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return fail("Error: coudln't set serial attributes", errno);
  if (!setArbitrarySpeed(fd, baud)) return fail("Error: Baud Rate out of bounds", errno);
  if (!setLowReceiveLatency(fd)) return fail("Error: coudln't set serial latency", errno);

  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) return fail("Error: couldn't open serial port", errno);
  {
    std::lock_guard lock(fdMutex_);
    wakeFd_ = wake;
    serialFileDescriptor_.store(fd);
  }
  log("serial port open:%s", path.c_str());
  if (hooks_.opened) hooks_.opened();
  receiveThread_ = std::thread([this] {
    if (hooks_.receiveLoop) hooks_.receiveLoop();
  });
  return "";
}

bool SerialPort::writeString(std::string_view command) {
  std::lock_guard lock(fdMutex_);
  const int fd = serialFileDescriptor_.load();
  if (fd == -1) {
    log("writeString:serialFileDescripter %d", -1);
    return false;
  }
  // One write request; a short write is not detected, as a true result
  // only promises that a port was open.
  [[maybe_unused]] const ssize_t n = ::write(fd, command.data(), command.size());
  log("writeString:%-.28s", std::string(command).c_str());
  return true;
}

long SerialPort::read(uint8_t* buffer, size_t size) {
  const int fd = serialFileDescriptor_.load();
  if (fd == -1) return kWoken;
  // Bytes already waiting are read at once: during a clip the line is
  // rarely empty, and poll() before every read would cost as much as the read.
  int waiting = 0;
  if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n > 0) return n;
    if (n < 0 && errno != EINTR && errno != EAGAIN) return -1;
  }
  struct pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    break;
  }
  if (fds[1].revents & POLLIN) return kWoken;
  if (fds[0].revents & POLLNVAL) {
    errno = EBADF;
    return -1;
  }
  const ssize_t n = ::read(fd, buffer, size);
  if (n < 0) return (errno == EINTR || errno == EAGAIN) ? 0 : -1;
  // A hung-up tty (the instrument unplugged) reads 0 forever: that is the
  // failed read, or the loop would spin on it.
  if (n == 0 && (fds[0].revents & (POLLHUP | POLLERR))) {
    errno = EIO;
    return -1;
  }
  return n;
}

void SerialPort::closeFromReceiveLoop() {
  std::lock_guard lock(fdMutex_);
  if (serialFileDescriptor_.load() != -1) {
    serialFileDescriptor_.store(-1);
    if (portFd_ >= 0) {
      ::close(portFd_);
      portFd_ = -1;
    }
  }
}

}  // namespace bx
