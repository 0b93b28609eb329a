/*
 * Lets a thread wait for a descriptor while another thread can end the wait. An eventfd is polled
 * next to the descriptor; wake() makes it readable, and waitFor consumes that and reports what it
 * saw. The counter keeps a wake sent before the wait begins, so it is not lost.
 */
#include "platform/wake_channel.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace bx {

WakeChannel::WakeChannel() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

// Waits without a limit, so no timeout can come back. Several events may arrive together: a wake
// outranks data, and what remains is a hang-up.
WakeChannel::Wait WakeChannel::wait(int fd) {
  const Events seen = waitFor(fd, false, -1);
  if (seen.failed) return Wait::Failed;
  if (seen.woken) return Wait::Woken;
  if (seen.readable) return Wait::Readable;
  return Wait::HungUp;
}

WakeChannel::Events WakeChannel::waitFor(int fd, bool writable, int timeoutMs) {
  Events seen;
  if (!wake_) {
    errno = EBADF;
    seen.failed = true;
    return seen;
  }
  pollfd fds[2] = {{fd, static_cast<short>(POLLIN | (writable ? POLLOUT : 0)), 0}, {wake_.get(), POLLIN, 0}};
  int ready;
  for (;;) {
    ready = ::poll(fds, 2, timeoutMs);
    if (ready >= 0) break;
    if (errno != EINTR) {
      seen.failed = true;
      return seen;
    }
    // An interrupted wait with a limit ends early: the caller looks at its
    // deadline again, which a resumed full wait would overshoot.
    if (timeoutMs >= 0) {
      seen.timedOut = true;
      return seen;
    }
  }
  if (ready == 0) {
    seen.timedOut = true;
    return seen;
  }
  if (fds[1].revents & POLLIN) {
    // Seen, so consumed: the next wait blocks again.
    uint64_t count = 0;
    // One read returns the whole count and resets it to zero, so several wakes before it end a
    // single wait.
    [[maybe_unused]] const ssize_t n = ::read(wake_.get(), &count, sizeof count);
    seen.woken = true;
  }
  const short events = fds[0].revents;
  if (events & POLLNVAL) errno = EBADF;
  seen.readable = (events & POLLIN) != 0;
  seen.writable = (events & POLLOUT) != 0;
  // A hang-up is held back while input is readable, so the caller can drain the last bytes first.
  seen.hungUp = (events & (POLLHUP | POLLERR | POLLNVAL)) != 0 && !seen.readable;
  return seen;
}

void WakeChannel::wake() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
}

}  // namespace bx
