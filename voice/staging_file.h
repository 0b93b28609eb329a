#pragma once
// The staging file of the clip being received (tempVoiceData.bin): one per
// downloads folder, so two programs saving into one folder would mix their
// clips in it. The file is held under an exclusive lock from the start of a
// transfer to its end, retries included; a second program finds it held and
// stays out. The file is opened as what it must be, a regular file: a link,
// a FIFO or anything else at its name is ours to replace.
#include <string>
#include <thread>

#include "platform/unique_fd.h"

namespace bx {

class StagingFile {
 public:
  struct Opened {
    enum Kind { Yes, Busy, Failed } kind;
    int osError;  // for Failed
  };

  StagingFile() = default;
  StagingFile(const StagingFile&) = delete;
  StagingFile& operator=(const StagingFile&) = delete;
  ~StagingFile() { close(); }

  // Opens (or makes) the file at path, locks it for this holder and starts
  // emptying it on a worker thread: dropping the cached pages of a whole
  // earlier clip takes tens of milliseconds, too long for the main thread.
  // Busy when another holder has it. A holder that has the file already (a
  // retry of its transfer) keeps it, lock and all, and empties it again.
  Opened open(const std::string& path);
  bool isOpen() const { return static_cast<bool>(fd_); }
  // For writes; waits for the emptying first, so that no write lands
  // before it. -1 when not open.
  int fd();
  // Returns once the emptying that open started is over.
  void waitEmptied();
  // Gives up the file and its lock.
  void close();

 private:

  UniqueFd fd_;
  std::string path_;
  std::thread emptier_;
  int emptyError_ = 0;
};

}  // namespace bx
