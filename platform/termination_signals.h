#pragma once
// SIGINT and SIGTERM as ordinary events: while a watch lives, either signal
// only records itself (a handler that writes one byte to a pipe, which is
// all a handler may safely do) and a thread of the watch hands the signal
// number to the callback. The callback runs on that thread, so it posts the
// real work to the main loop. When the watch ends, the signals get their
// default action back.
#include <functional>
#include <memory>
#include <string>

namespace bx {

class TerminationSignals {
 public:
  virtual ~TerminationSignals() = default;
};

// nullptr (with error, the OS reason) when the watch cannot be set up. One
// watch at a time per process.
std::unique_ptr<TerminationSignals> watchTerminationSignals(std::function<void(int signalNumber)> onSignal,
                                                            std::string& error);

// The exit status for a program ended by signalNumber: 128 + the number
// (130 for SIGINT, 143 for SIGTERM), as a shell reports it.
int exitStatusForSignal(int signalNumber);

}  // namespace bx
