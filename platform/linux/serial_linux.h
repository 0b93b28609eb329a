#pragma once
// The two host-specific serial requests, one small function each so that
// another host needs only a new file here.

#include "platform/thread_priority.h"

namespace bx {

// Sets an arbitrary line speed (termios2 with BOTHER). False with errno set.
bool setArbitrarySpeed(int fd, unsigned baud);

// The output line speed as the driver holds it (0 on failure).
unsigned readArbitrarySpeed(int fd);

// Asks the driver to deliver received bytes at once (ASYNC_LOW_LATENCY).
// Many drivers, and every pty, have no such knob: that is not an error and
// yields true. False with errno set only on a real failure.
bool setLowReceiveLatency(int fd);

}  // namespace bx
