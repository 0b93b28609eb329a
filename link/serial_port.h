#pragma once
// The one serial port of the controller: opened raw and exclusive, carrying
// every command out and every reply in. The receive loop runs on a thread
// the port owns; closing the port from another thread wakes a blocked read
// through an eventfd, since closing a descriptor alone does not.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <termios.h>

namespace bx {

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

  // "" on success, else the error text of the step that failed.
  std::string openSerialPort(const std::string& path, unsigned baud);
  // False when no port is open. The bytes go out in one write request.
  bool writeString(std::string_view command);

  // Receive side, for the receive loop only.
  enum : long { kWoken = -2 };
  // Blocks until bytes arrive. >0: bytes read; 0: nothing (spurious);
  // -1: the read failed or the line hung up (errno kept); kWoken: the port
  // was closed by another thread.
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
  int portFd_ = -1;     // the descriptor itself, closed once the loop is done
  int wakeFd_ = -1;
  std::atomic<bool> readThreadRunning_{false};
  std::thread receiveThread_;
  struct termios gOriginalTTYAttrs {};
};

}  // namespace bx
