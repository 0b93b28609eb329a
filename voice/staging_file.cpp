#include "voice/staging_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/log.h"
#include "platform/os_error.h"

namespace bx {
namespace {

// A name replaced under us between open and lock is opened again; more than
// a few such races in a row is no race.
constexpr int kOpenAttempts = 4;

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

StagingFile::Opened StagingFile::open(const std::string& path) {
  if (fd_ && path == path_) {
    waitEmptied();
  } else {
    close();
    Opened result{Opened::Failed, EAGAIN};
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
      // O_NONBLOCK: a FIFO put here must not hold the open.
      UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
      if (!fd) {
        // A link or anything else we cannot open as a file goes, and the
        // file is made afresh; what cannot go is the reason.
        result = {Opened::Failed, errno};
        if (::unlink(path.c_str()) == 0) continue;
        break;
      }
      struct stat opened {};
      if (::fstat(fd.get(), &opened) != 0) {
        result = {Opened::Failed, errno};
        break;
      }
      if (!S_ISREG(opened.st_mode)) {
        log(LogLevel::Warning, "staging file %s is no regular file: replaced", escapeControl(path).c_str());
        if (::unlink(path.c_str()) == 0) continue;
        result = {Opened::Failed, errno};
        break;
      }
      if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        result = {errno == EWOULDBLOCK ? Opened::Busy : Opened::Failed, errno};
        break;
      }
      // The holder before us may have renamed this file into its WAV just
      // before we took the lock: then the name is another file by now.
      struct stat named {};
      if (::lstat(path.c_str(), &named) != 0 || !sameFile(opened, named)) continue;
      fd_ = std::move(fd);
      path_ = path;
      result = {Opened::Yes, 0};
      break;
    }
    if (result.kind != Opened::Yes) return result;
  }
  emptyError_ = 0;
  const auto empty = [this, fd = fd_.get()] {
    if (::ftruncate(fd, 0) != 0) emptyError_ = errno;
  };
  try {
    emptier_ = std::thread(empty);
  } catch (const std::system_error&) {
    empty();  // no thread to be had: here, the slower way
  }
  return {Opened::Yes, 0};
}

void StagingFile::waitEmptied() {
  if (!emptier_.joinable()) return;
  emptier_.join();
  if (emptyError_ != 0) {
    log(LogLevel::Error, "file:%s removeError:%s", escapeControl(path_).c_str(), osErrorText(emptyError_).c_str());
  }
}

int StagingFile::fd() {
  waitEmptied();
  return fd_ ? fd_.get() : -1;
}

void StagingFile::close() {
  waitEmptied();
  fd_.reset();
  path_.clear();
}

}  // namespace bx
