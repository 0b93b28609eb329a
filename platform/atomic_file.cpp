#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <cstring>
#include <cstdlib>

#include "platform/os_error.h"
#include "platform/path.h"

namespace bx {
namespace {

constexpr size_t kBufferSize = 256 * 1024;
std::atomic<long long> g_failAfter{-1};
std::atomic<long long> g_written{0};

// write(2) with the test hook that simulates a full disk.
ssize_t writeSome(int fd, const char* data, size_t size) {
  const long long limit = g_failAfter.load();
  if (limit >= 0) {
    const long long done = g_written.load();
    if (done >= limit) {
      errno = ENOSPC;
      return -1;
    }
    if (static_cast<long long>(size) > limit - done) size = static_cast<size_t>(limit - done);
  }
  const ssize_t n = ::write(fd, data, size);
  if (n > 0) g_written += n;
  return n;
}

std::string errnoText(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

}  // namespace

namespace testing_hooks {
void failWritesAfterBytes(long long bytes) {
  g_written = 0;
  g_failAfter = bytes;
}
}  // namespace testing_hooks

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::open(const std::string& target, std::string& error) {
  discard();
  target_ = target;
  failed_ = false;
  error_.clear();
  reason_.clear();
  // The temporary name starts with a dot so that a file manager showing the
  // folder during a download does not offer a half-written file.
  const PathParts parts = SplitPath(target);
  std::string pattern = parts.folder + "." + parts.name + ".XXXXXX";
  UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd) {
    fail("create", errno);
    error = error_;
    return false;
  }
  ::fchmod(fd.get(), 0644);
  // Held while the file is written: the start-up sweep of stale staging
  // files leaves a locked one alone, since its writer is alive.
  ::flock(fd.get(), LOCK_EX | LOCK_NB);
  fd_ = std::move(fd);
  tempPath_ = pattern;
  buffer_.reserve(kBufferSize);
  return true;
}

void AtomicFile::fail(const char* step, int error) {
  failed_ = true;
  error_ = errnoText(step, error);
  reason_ = osErrorText(error);
}

bool AtomicFile::flushBuffer() {
  size_t off = 0;
  while (off < buffer_.size()) {
    const ssize_t n = writeSome(fd_.get(), buffer_.data() + off, buffer_.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write", errno);
      buffer_.clear();
      return false;
    }
    off += static_cast<size_t>(n);
  }
  buffer_.clear();
  return true;
}

bool AtomicFile::write(const void* data, size_t size) {
  if (!fd_ || failed_) return false;
  const char* bytes = static_cast<const char*>(data);
  if (buffer_.size() + size > kBufferSize) {
    if (!flushBuffer()) return false;
    if (size >= kBufferSize) {
      // Large blocks go straight to the file.
      size_t off = 0;
      while (off < size) {
        const ssize_t n = writeSome(fd_.get(), bytes + off, size - off);
        if (n < 0) {
          if (errno == EINTR) continue;
          fail("write", errno);
          return false;
        }
        off += static_cast<size_t>(n);
      }
      return true;
    }
  }
  buffer_.append(bytes, size);
  return true;
}

bool AtomicFile::commit(std::string& error) {
  if (!fd_) {
    error = "not open";
    return false;
  }
  if (!failed_) flushBuffer();
  if (!failed_ && ::fsync(fd_.get()) != 0 && errno != EINVAL) {
    fail("fsync", errno);
  }
  if (fd_.reset() != 0 && !failed_) {
    fail("close", errno);
  }
  if (!failed_ && ::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    fail("rename", errno);
  }
  if (failed_) {
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
    error = error_;
    return false;
  }
  tempPath_.clear();
  return true;
}

void AtomicFile::discard() {
  fd_.reset();
  if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
  }
  buffer_.clear();
}

std::optional<std::string> AtomicFileTargetOfStagingName(std::string_view name) {
  // "." + target + "." + six characters of mkostemp's alphabet.
  constexpr size_t kSuffix = 7;
  if (name.size() < 1 + 1 + kSuffix || name[0] != '.' || name[name.size() - kSuffix] != '.') return std::nullopt;
  for (const char c : name.substr(name.size() - kSuffix + 1)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return std::string(name.substr(1, name.size() - 1 - kSuffix));
}

StaleStagingOutcome RemoveStaleStagingFile(const std::string& path, int minimumAgeSeconds) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return {StaleStagingOutcome::Failed, errno};
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return {StaleStagingOutcome::Failed, errno};
  if (!S_ISREG(st.st_mode)) return {StaleStagingOutcome::Kept, 0};
  // A writer holds the lock; one just between its close and its rename has
  // written moments ago.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return {StaleStagingOutcome::Kept, 0};
  if (::time(nullptr) - st.st_mtime < minimumAgeSeconds) return {StaleStagingOutcome::Kept, 0};
  if (::unlink(path.c_str()) != 0) return {StaleStagingOutcome::Failed, errno};
  return {StaleStagingOutcome::Removed, 0};
}

}  // namespace bx
