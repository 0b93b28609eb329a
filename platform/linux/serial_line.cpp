#include "platform/serial_line.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/serial_linux.h"

namespace bx {

SerialLine::SerialLine() = default;
SerialLine::~SerialLine() { close(); }

SerialLine::OpenResult SerialLine::open(const std::string& path, unsigned baud) {
  close();
  auto failed = [this](const char* error) {
    const int err = errno;
    close();
    return OpenResult{error, err};
  };
  // Non-blocking so that neither the open nor any later read can hang: a
  // read that closing cannot wake would keep the receive thread for ever
  // when another reader drains the tty. Not the controlling terminal, so
  // that a hang-up sends us no signal.
  fd_.reset(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd_) return failed("Error: couldn't open serial port");
  // The advisory lock binds root too, where exclusive mode does not.
  if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) return failed("Error: couldn't obtain lock on serial port");
  if (::ioctl(fd_.get(), TIOCEXCL) != 0) return failed("Error: couldn't obtain lock on serial port");
  exclusive_ = true;
  // The settings found are only the start of the raw ones: they are never
  // written back, so the line stays as configured after the close.
  struct termios found {};
  if (::tcgetattr(fd_.get(), &found) != 0) return failed("Error: couldn't get serial attributes");
  struct termios raw = found;
  // Raw: 8N1, no echo, no line editing, no signals, no output processing.
  ::cfmakeraw(&raw);
  if (::tcsetattr(fd_.get(), TCSANOW, &raw) != 0) return failed("Error: coudln't set serial attributes");
  if (!setArbitrarySpeed(fd_.get(), baud)) return failed("Error: Baud Rate out of bounds");
  if (!setLowReceiveLatency(fd_.get())) return failed("Error: coudln't set serial latency");
  return {};
}

void SerialLine::close() {
  if (!fd_) return;
  const int saved = errno;
  // Every step is best effort: on a hung-up line they fail, and the close
  // below ends exclusive use and the lock anyway. Only our own exclusive mode: a failed open must not end another
  // holder's (root gets past TIOCEXCL, not past the lock).
  if (exclusive_) ::ioctl(fd_.get(), TIOCNXCL);
  exclusive_ = false;
  ::flock(fd_.get(), LOCK_UN);
  fd_.reset();
  errno = saved;
}

}  // namespace bx
