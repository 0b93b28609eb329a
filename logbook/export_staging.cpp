#include "logbook/export_staging.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_error.h"
#include "platform/locked_staging_file.h"
#include "platform/write_back.h"

namespace bx {
namespace {

// Write-back starts behind the export every this many bytes, so that the
// disk works while the rest is composed and the closing fsync finds little
// left (a megabyte takes a few milliseconds even on a slow stick).
constexpr uint64_t kExportWriteBackWindow = 1024 * 1024;

// -1 means no limit. The byte count spans all staging files until the hook resets it: with a limit
// of 10 and 6 bytes written, a write of 5 fails whole, while one of 4 still passes.
long long g_failAfter = -1;
long long g_written = 0;

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

namespace testing_hooks {
void failExportWritesAfterBytes(long long bytes) {
  g_written = 0;
  g_failAfter = bytes;
}
}  // namespace testing_hooks

std::string ExportStagingPath(const std::string& target) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  return folder + "." + name + ".export";
}

// The length test asks for at least one character between the dot and the suffix: ".a.export" has
// 9 characters and gives "a", while "..export" has 8 and is refused.
std::optional<std::string> ExportTargetOfStagingName(std::string_view name) {
  constexpr std::string_view kSuffix = ".export";
  if (name.size() <= kSuffix.size() + 1 || name.front() != '.' || !name.ends_with(kSuffix)) return std::nullopt;
  return std::string(name.substr(1, name.size() - kSuffix.size() - 1));
}

ExportStagingFile::~ExportStagingFile() { discard(); }

bool ExportStagingFile::fail(const char* step, int err) {
  error_ = FileError::of(step, err).text();
  return false;
}

ExportStagingFile::Opened ExportStagingFile::open(const std::string& target, std::string& error) {
  discard();
  target_ = target;
  staging_ = ExportStagingPath(target);
  LockedStagingFile held = LockStagingFile(staging_, /*replaceNonRegular=*/false);
  if (held.kind == LockedStagingFile::Busy) return Opened::Busy;
  if (held.kind == LockedStagingFile::Failed) {
    fail(held.step, held.osError);
    error = error_;
    return Opened::Failed;
  }
  if (::ftruncate(held.fd.get(), 0) != 0) {
    fail("truncate", errno);
    error = error_;
    return Opened::Failed;
  }
  fd_ = std::move(held.fd);
  error_.clear();
  written_ = writtenBack_ = 0;
  return Opened::Ok;
}

bool ExportStagingFile::write(std::string_view bytes) {
  if (!fd_ || !error_.empty()) return false;
  while (!bytes.empty()) {
    size_t n = bytes.size();
    if (g_failAfter >= 0 && g_written + static_cast<long long>(n) > g_failAfter) return fail("write", ENOSPC);
    const ssize_t done = ::write(fd_.get(), bytes.data(), n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    g_written += done;
    bytes.remove_prefix(static_cast<size_t>(done));
    written_ += static_cast<uint64_t>(done);
  }
  if (written_ - writtenBack_ >= kExportWriteBackWindow) {
    startWriteBack(fd_.get(), writtenBack_, written_ - writtenBack_);
    writtenBack_ = written_;
  }
  return true;
}

bool ExportStagingFile::commit(std::string& error) {
  bool ok = fd_ && error_.empty();
  // The data is synced before the rename, so the target name does not come to point at contents
  // that are not on disk yet. EINVAL means the file does not support syncing and is let pass.
  if (ok && ::fsync(fd_.get()) != 0 && errno != EINVAL) ok = fail("fsync", errno);
  if (ok && ::rename(staging_.c_str(), target_.c_str()) != 0) ok = fail("rename", errno);
  if (!ok) {
    error = error_;
    discard();
    return false;
  }
  // The rename is durable once the folder is synced; a failure here leaves
  // the complete file in place, so it is no error.
  UniqueFd folder(::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
  fd_.reset();  // the lock goes with the descriptor
  return true;
}

void ExportStagingFile::discard() {
  if (!fd_) return;
  // Removed while still locked, so no other export takes a file being removed.
  ::unlink(staging_.c_str());
  fd_.reset();
}

}  // namespace bx
