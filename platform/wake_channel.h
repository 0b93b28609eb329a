#pragma once
// A blocking wait for a descriptor to become readable that another thread
// can cut short. Closing a descriptor does not wake a thread blocked on it,
// so every reader that must stop on request waits through one of these.
#include "platform/unique_fd.h"

namespace bx {

class WakeChannel {
 public:
  WakeChannel();
  WakeChannel(const WakeChannel&) = delete;
  WakeChannel& operator=(const WakeChannel&) = delete;

  // False when the channel could not be made (errno kept); waits then fail.
  bool valid() const { return static_cast<bool>(wake_); }

  enum class Wait {
    Readable,  // bytes (or an end of file) are waiting on fd
    HungUp,    // the other side went away or the descriptor failed
    Woken,     // wake() was called
    Failed,    // the wait itself failed (errno kept)
  };
  // Blocks until fd is readable, hangs up, or wake() is called. Interrupted
  // waits are resumed. A wake stays pending until a wait sees it (and consumes it).
  Wait wait(int fd);

  // What one wait saw; several may hold at once.
  struct Events {
    bool readable = false;  // bytes (or an end of file) are waiting on fd
    bool writable = false;  // fd takes more bytes (only when asked for)
    bool hungUp = false;    // the other side went away or the descriptor failed
    bool woken = false;     // wake() was called (and is consumed)
    bool timedOut = false;  // timeoutMs passed with nothing else seen
    bool failed = false;    // the wait itself failed (errno kept)
  };
  // As wait(), and also ends when fd becomes writable if writable is asked
  // for, or after timeoutMs (negative: no limit).
  Events waitFor(int fd, bool writable, int timeoutMs);
  // May be called from any thread, any number of times.
  void wake();

 private:
  UniqueFd wake_;
};

}  // namespace bx
