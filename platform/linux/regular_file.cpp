/*
 * Opens files for reading or writing and hands out a descriptor only when it refers to a regular
 * file. The type is checked with fstat on the open descriptor, not on the path, so a name swapped
 * in between cannot change the answer. Opens that fail for writing go through refusedForWriting,
 * which looks at the path only to explain the failure.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/path.h"

namespace bx {
namespace {

const char* typeName(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "of another kind";
}

// Takes over fd. A negative one means the open has just failed, so errno must still be that of the
// open.
OpenedFile checked(const char* step, int fd) {
  OpenedFile opened;
  if (fd < 0) {
    opened.error = FileError::of(step, errno);
    return opened;
  }
  // Owns the descriptor from here on, so the two failure branches close it on return.
  UniqueFd held(fd);
  struct stat st;
  if (::fstat(held.get(), &st) != 0) {
    opened.error = FileError::of(step, errno);
  } else if (!S_ISREG(st.st_mode)) {
    opened.error = FileError::notRegular(step, typeName(st.st_mode));
  } else {
    opened.fd = std::move(held);
  }
  return opened;
}

// A write open that failed on what stands at path (ELOOP for a link not
// followed, EISDIR, ENXIO for a FIFO without a reader) says what it is.
OpenedFile refusedForWriting(const char* step, const std::string& path, int err) {
  OpenedFile opened;
  struct stat st;
  // lstat looks at a link itself, not at its target. A regular file at the path falls through and
  // keeps the errno.
  if ((err == ELOOP || err == EISDIR || err == ENXIO || err == EEXIST) && ::lstat(path.c_str(), &st) == 0 &&
      !S_ISREG(st.st_mode)) {
    opened.error = FileError::notRegular(step, typeName(st.st_mode));
  } else {
    opened.error = FileError::of(step, err);
  }
  return opened;
}

// Non-blocking, so that a FIFO or a device at the path cannot hang the open before its type is
// checked.
constexpr int kWriteFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

}  // namespace

OpenedFile openRegularForReading(const std::string& path) {
  // Unlike the write opens this follows a final link; the type checked is that of the target.
  return checked("open", ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

OpenedFile createRegularFile(const std::string& path, unsigned mode) {
  const int fd = ::open(path.c_str(), kWriteFlags | O_CREAT | O_EXCL, static_cast<mode_t>(mode));
  if (fd < 0) {
    const int err = errno;
    // EEXIST stays EEXIST for a regular file: a caller picking a fresh
    // name tries another.
    return refusedForWriting("create", path, err);
  }
  return checked("create", fd);
}

OpenedFile openRegularForWriting(const std::string& path, unsigned mode) {
  // There is no O_TRUNC: an existing file keeps its content. The mode counts only when the file is
  // made, and the umask still applies.
  const int fd = ::open(path.c_str(), kWriteFlags | O_CREAT, static_cast<mode_t>(mode));
  if (fd < 0) return refusedForWriting("open", path, errno);
  return checked("open", fd);
}

// A new or renamed entry is durable only once its folder is synced, which fsync on the file itself
// does not guarantee. A folder that cannot be opened is reported under the same step.
FileError syncFolderOf(const std::string& path) {
  const UniqueFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder || ::fsync(folder.get()) != 0) return FileError::of("fsync folder", errno);
  return {};
}

}  // namespace bx
