// Kept apart from every file that includes <termios.h>: the kernel's
// termbits header defines the same names differently.
#include "platform/linux/serial_linux.h"

#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace bx {

// Changes only the speed: the settings are read first and written back, so a raw mode set before
// stays in force.
bool setArbitrarySpeed(int fd, unsigned baud) {
  struct termios2 tio;
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  tio.c_cflag &= ~CBAUD;
  // With BOTHER the kernel takes the speed from the two numeric fields instead of a fixed rate
  // code.
  tio.c_cflag |= BOTHER;
  tio.c_ispeed = baud;
  tio.c_ospeed = baud;
  return ioctl(fd, TCSETS2, &tio) == 0;
}

unsigned readArbitrarySpeed(int fd) {
  struct termios2 tio;
  if (ioctl(fd, TCGETS2, &tio) != 0) return 0;
  return tio.c_ospeed;
}

bool setLowReceiveLatency(int fd) {
  struct serial_struct serial {};
  if (ioctl(fd, TIOCGSERIAL, &serial) != 0) {
    // These two errors mean that the driver lacks the request, so they count as success; others
    // are real failures.
    return errno == ENOTTY || errno == EINVAL;
  }
  serial.flags |= ASYNC_LOW_LATENCY;
  if (ioctl(fd, TIOCSSERIAL, &serial) != 0) {
    return errno == ENOTTY || errno == EINVAL;
  }
  return true;
}

void raiseThreadPriority() {
  // On Linux a nice value belongs to a thread, so the thread id limits the change to the caller.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  // A negative nice value usually needs a privilege; when refused, the thread simply keeps its
  // priority.
  setpriority(PRIO_PROCESS, tid, -10);
}

}  // namespace bx
