#pragma once
// The one serial port of the controller: opened raw, exclusive and locked,
// carrying every command out and every reply in. The receive loop runs on a
// thread the port owns; closing the port from another thread wakes a
// waiting read, since closing a descriptor alone does not.
//
// Commands are queued, never written by the caller: the receive thread,
// which already waits on the line, writes them while it waits (readable,
// writable or woken, whichever comes first). So an instrument that stopped
// reading holds no caller and no lock, and close() never waits behind a
// write. Each command has a total deadline; one that misses it ends the
// queue, and the failure is reported through Hooks::writeFailed.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/serial_line.h"
#include "platform/wake_channel.h"

namespace bx {

// Why the last open failed: the step's text (as openSerialPort returns it)
// and the operating system's reason.
struct SerialOpenFailure {
  std::string error;   // "" when the last open succeeded
  int osError = 0;     // errno of the failed step
  std::string reason;  // e.g. "EACCES (Permission denied)"; "" when none
};

// The text id of a hint for a failed open, or nullptr when there is none:
// no permission points to the udev rule and the dialout group, a port in
// use to the other program.
const char* serialOpenHintKey(int osError);

// A command that did not go out: the line refused it (an error) or did not
// take it within its deadline (ETIMEDOUT).
struct SerialWriteFailure {
  std::string command;  // its start, as the "writeString:" log line shows it
  int osError = 0;      // errno of the failed write; ETIMEDOUT for the deadline
  size_t dropped = 0;   // commands queued behind it, dropped with it
};

class SerialPort {
 public:
  // The time a command may take from writeString() until its last byte is
  // on the line: a stalled peer gets as long as a stall was waited out
  // before, once per command instead of once per stall.
  static constexpr std::chrono::milliseconds kWriteDeadline{1000};

  struct Hooks {
    // Posted work for the window after a successful / failed open.
    std::function<void()> opened;
    std::function<void()> openFailed;
    // The receive loop; runs on the port's thread until the port fails or
    // is closed.
    std::function<void()> receiveLoop;
    // A queued command failed; the rest of the queue was dropped. Runs on
    // the receive thread, which keeps reading.
    std::function<void(const SerialWriteFailure&)> writeFailed;
  };

  explicit SerialPort(Hooks hooks);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // "" on success, else the error text of the step that failed; the OS
  // reason is in lastOpenFailure().
  std::string openSerialPort(const std::string& path, unsigned baud);
  SerialOpenFailure lastOpenFailure() const;
  // Queues the command and returns at once: true when it was queued, false
  // when no port is open. Commands go out whole and in the order queued.
  bool writeString(std::string_view command);
  // Tests and harnesses that read the other end: waits until every command
  // queued so far has gone out, failed or been dropped, or the limit passed
  // (false then).
  bool waitForQueuedWrites(std::chrono::milliseconds limit);
  // Tests and benchmarks: a shorter or longer deadline for later commands.
  void setWriteDeadline(std::chrono::milliseconds deadline) { writeDeadlineMs_.store(deadline.count()); }

  // Receive side, for the receive loop only.
  enum : long { kWoken = -2 };
  // Blocks until bytes arrive, writing queued commands meanwhile. >0: bytes
  // read; -1: the read failed or the line hung up (errno kept); kWoken: the
  // port was closed by another thread. Bytes another reader took first only
  // mean waiting again.
  long read(uint8_t* buffer, size_t size);
  // End of the receive loop: closes the port if it is still open.
  void closeFromReceiveLoop();

  int serialFileDescriptor() const { return serialFileDescriptor_.load(); }
  bool readThreadRunning() const { return readThreadRunning_.load(); }
  void setReadThreadRunning(bool running) { readThreadRunning_.store(running); }

  // Closes the port (if open) and waits for the receive loop to end.
  void close();

 private:
  using Clock = std::chrono::steady_clock;
  struct Pending {
    std::string bytes;
    Clock::time_point deadline;
    size_t written = 0;
  };
  void closeAndJoin();
  std::string fail(const char* error, int err);
  // Receive thread: writes what the line takes now, without waiting. False
  // when the command being written waits for room on the line.
  bool writeQueued(int fd);
  void failWrite(int err);
  // Receive thread: the wait's limit for the command being written, -1
  // for none.
  int writeWaitMs() const;
  void dropQueue();
  void settle(unsigned long long count);  // with queueMutex_ held

  Hooks hooks_;
  std::mutex fdMutex_;  // a write never meets a descriptor being closed
  std::atomic<int> serialFileDescriptor_{-1};
  SerialLine line_;     // closed once the loop is done, under fdMutex_
  WakeChannel wake_;
  mutable std::mutex failureMutex_;
  SerialOpenFailure lastFailure_;
  std::atomic<bool> readThreadRunning_{false};
  std::atomic<long long> writeDeadlineMs_{kWriteDeadline.count()};
  std::mutex queueMutex_;  // held only to queue or take a command, never to write
  std::deque<Pending> queue_;
  unsigned long long queued_ = 0;   // under queueMutex_: commands ever queued
  unsigned long long settled_ = 0;  // under queueMutex_: of those, written, failed or dropped
  std::condition_variable settledChanged_;
  std::optional<Pending> writing_;  // receive thread only: the command going out
  std::thread receiveThread_;
};

}  // namespace bx
