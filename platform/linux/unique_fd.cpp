#include "platform/unique_fd.h"

#include <unistd.h>

namespace bx {

int UniqueFd::reset(int fd) {
  const int old = std::exchange(fd_, fd);
  // No retry on EINTR: on Linux the descriptor is gone either way, and a
  // second close could hit a number another thread has just been given.
  return old >= 0 ? ::close(old) : 0;
}

}  // namespace bx
