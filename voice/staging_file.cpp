/*
 * Keeps one locked file open and truncates it on a worker thread, so open returns before the old
 * contents are gone. emptyError_ has no lock of its own: it is read only after the join in
 * waitEmptied, which fd, close and a repeated open all go through first.
 */
#include "voice/staging_file.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/locked_staging_file.h"
#include "platform/log.h"
#include "platform/os_error.h"

namespace bx {

StagingFile::Opened StagingFile::open(const std::string& path) {
  if (fd_ && path == path_) {
    waitEmptied();
  } else {
    close();
    LockedStagingFile held = LockStagingFile(path, /*replaceNonRegular=*/true);
    if (held.kind == LockedStagingFile::Busy) return {Opened::Busy, held.osError};
    if (held.kind != LockedStagingFile::Locked) return {Opened::Failed, held.osError};
    fd_ = std::move(held.fd);
    path_ = path;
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
  // The worker holds the bare descriptor number, so it must end before that number is closed and
  // can be reused.
  waitEmptied();
  fd_.reset();
  path_.clear();
}

}  // namespace bx
