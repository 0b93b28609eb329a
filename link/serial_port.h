#pragma once
// The one serial port of the controller: opened raw, exclusive and locked,
// carrying every command out and every reply in. The receive loop runs on a
// thread the port owns; closing the port from another thread wakes a
// waiting read, since closing a descriptor alone does not.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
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

class SerialPort {
 public:
  struct Hooks {
    // Posted work for the window after a successful / failed open.
    std::function<void()> opened;
    std::function<void()> openFailed;
    // The receive loop; runs on the port's thread until the port fails or
    // is closed.
    std::function<void()> receiveLoop;
  };

  explicit SerialPort(Hooks hooks);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // "" on success, else the error text of the step that failed; the OS
  // reason is in lastOpenFailure().
  std::string openSerialPort(const std::string& path, unsigned baud);
  SerialOpenFailure lastOpenFailure() const;
  // False when no port is open. The bytes go out in one write request.
  bool writeString(std::string_view command);

  // Receive side, for the receive loop only.
  enum : long { kWoken = -2 };
  // Blocks until bytes arrive. >0: bytes read; -1: the read failed or the
  // line hung up (errno kept); kWoken: the port was closed by another
  // thread. Bytes another reader took first only mean waiting again.
  long read(uint8_t* buffer, size_t size);
  // End of the receive loop: closes the port if it is still open.
  void closeFromReceiveLoop();

  int serialFileDescriptor() const { return serialFileDescriptor_.load(); }
  bool readThreadRunning() const { return readThreadRunning_.load(); }
  void setReadThreadRunning(bool running) { readThreadRunning_.store(running); }

  // Closes the port (if open) and waits for the receive loop to end.
  void close();

 private:
  void closeAndJoin();
  std::string fail(const char* error, int err);

  Hooks hooks_;
  std::mutex fdMutex_;  // a write never meets a descriptor being closed
  std::atomic<int> serialFileDescriptor_{-1};
  SerialLine line_;     // closed once the loop is done, under fdMutex_
  WakeChannel wake_;
  mutable std::mutex failureMutex_;
  SerialOpenFailure lastFailure_;
  std::atomic<bool> readThreadRunning_{false};
  std::thread receiveThread_;
};

}  // namespace bx
