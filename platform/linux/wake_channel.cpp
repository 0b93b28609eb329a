#include "platform/wake_channel.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace bx {

WakeChannel::WakeChannel() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeChannel::Wait WakeChannel::wait(int fd) {
  if (!wake_) {
    errno = EBADF;
    return Wait::Failed;
  }
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_.get(), POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) >= 0) break;
    if (errno != EINTR) return Wait::Failed;
  }
  if (fds[1].revents & POLLIN) {
    // Seen, so consumed: the next wait blocks again.
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(wake_.get(), &count, sizeof count);
    return Wait::Woken;
  }
  if (fds[0].revents & POLLNVAL) {
    errno = EBADF;
    return Wait::HungUp;
  }
  if (fds[0].revents & POLLIN) return Wait::Readable;
  return Wait::HungUp;  // POLLHUP or POLLERR without data
}

void WakeChannel::wake() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
}

}  // namespace bx
