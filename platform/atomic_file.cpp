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

#include <random>

#include "platform/log.h"
#include "platform/path.h"
#include "platform/regular_file.h"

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

// ".NAME." and six letters or digits, as the start-up sweep recognises.
std::string stagingName(const PathParts& parts, std::mt19937& random) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = parts.folder + "." + parts.name + ".";
  for (int i = 0; i < 6; ++i) name += alphabet[random() % (sizeof alphabet - 1)];
  return name;
}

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
  error_ = {};
  // The temporary name starts with a dot so that a file manager showing the
  // folder during a download does not offer a half-written file.
  const PathParts parts = SplitPath(target);
  std::mt19937 random{std::random_device{}()};
  OpenedFile created;
  std::string path;
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = stagingName(parts, random);
    created = createRegularFile(path);
    if (created || created.error.osError != EEXIST) break;
  }
  if (!created) {
    fail(created.error);
    error = error_.text();
    return false;
  }
  // Held while the file is written: the start-up sweep of stale staging
  // files leaves a locked one alone, since its writer is alive.
  ::flock(created.fd.get(), LOCK_EX | LOCK_NB);
  fd_ = std::move(created.fd);
  tempPath_ = path;
  buffer_.reserve(kBufferSize);
  return true;
}

void AtomicFile::fail(FileError error) {
  if (!error_.failed()) error_ = error;
}

bool AtomicFile::flushBuffer() {
  size_t off = 0;
  while (off < buffer_.size()) {
    const ssize_t n = writeSome(fd_.get(), buffer_.data() + off, buffer_.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(FileError::of("write", errno));
      buffer_.clear();
      return false;
    }
    off += static_cast<size_t>(n);
  }
  buffer_.clear();
  return true;
}

bool AtomicFile::write(const void* data, size_t size) {
  if (!fd_ || failed()) return false;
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
          fail(FileError::of("write", errno));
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
  if (!failed()) flushBuffer();
  if (!failed() && ::fsync(fd_.get()) != 0 && errno != EINVAL) {
    fail(FileError::of("fsync", errno));
  }
  if (fd_.reset() != 0) fail(FileError::of("close", errno));
  if (!failed() && ::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    fail(FileError::of("rename", errno));
  }
  if (failed()) {
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
    error = error_.text();
    return false;
  }
  tempPath_.clear();
  // The file is complete under its name already; a folder that cannot be
  // synced only leaves the name less durable, as for the WAV.
  if (const FileError synced = syncFolderOf(target_); synced.failed()) {
    log(LogLevel::Warning, "AtomicFile folder of %s not synced: %s", target_.c_str(), synced.reason().c_str());
  }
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
  // "." + target + "." + six letters or digits.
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
  // The age by the precise clock: a file's times may be precise, and then
  // up to a tick ahead of time(), which reads the coarse clock, a second
  // ahead of it just before a second ends.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec - st.st_mtime < minimumAgeSeconds) return {StaleStagingOutcome::Kept, 0};
  if (::unlink(path.c_str()) != 0) return {StaleStagingOutcome::Failed, errno};
  return {StaleStagingOutcome::Removed, 0};
}

}  // namespace bx
