#pragma once
// The host side of one serial line: opened raw, exclusive and locked. The
// close ends exclusive use and the lock, so that the next program (the
// simulator's next session, a terminal) can open it as an ordinary user,
// and leaves the line's settings as configured.
#include <cstddef>
#include <string>

#include "platform/unique_fd.h"

namespace bx {

class SerialLine {
 public:
  SerialLine();
  ~SerialLine();  // closes
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  struct OpenResult {
    const char* error = nullptr;  // the failed step's text; null on success
    int osError = 0;              // errno of the failed step
  };
  // Opens path for reading and writing, non-blocking, without becoming the
  // controlling terminal; locks it against every other opener (root
  // included); raw 8N1 at baud. On failure nothing stays open.
  OpenResult open(const std::string& path, unsigned baud);
  int fd() const { return fd_.get(); }
  bool isOpen() const { return static_cast<bool>(fd_); }
  // Clears exclusive mode, unlocks and closes; the line settings stay as
  // set. Harmless when nothing is open, or on a line that hung up.
  void close();

 private:
  UniqueFd fd_;
  bool exclusive_ = false;
};

}  // namespace bx
