#include "platform/locked_staging_file.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/log.h"
#include "platform/regular_file.h"

namespace bx {
namespace {

// A name replaced under us between open and lock is opened again; more than
// a few such races in a row is no race.
constexpr int kOpenAttempts = 4;

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

LockedStagingFile failed(const char* step, int err) {
  LockedStagingFile result;
  result.step = step;
  result.osError = err;
  return result;
}

}  // namespace

LockedStagingFile LockStagingFile(const std::string& path, bool replaceNonRegular) {
  LockedStagingFile result = failed("lock", EAGAIN);
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    OpenedFile file = openRegularForWriting(path);
    if (!file) {
      // A link, a FIFO or anything else at our own name goes, and the file
      // is made afresh; what cannot go is the reason.
      result = failed("create", file.error.osError != 0 ? file.error.osError : EINVAL);
      if (!replaceNonRegular) return result;
      log(LogLevel::Warning, "staging file %s is no regular file: replaced", escapeControl(path).c_str());
      if (::unlink(path.c_str()) == 0) continue;
      return failed("create", errno);  // a folder, or no right to the name
    }
    UniqueFd fd = std::move(file.fd);
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) return failed("create", errno);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) {
        result = failed("lock", errno);
        result.kind = LockedStagingFile::Busy;
        return result;
      }
      return failed("lock", errno);
    }
    // The holder before us may have renamed this file into place just
    // before we took the lock: then the name is another file by now.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || !sameFile(opened, named)) continue;
    result.kind = LockedStagingFile::Locked;
    result.fd = std::move(fd);
    result.osError = 0;
    result.step = "";
    return result;
  }
  return result;
}

}  // namespace bx
