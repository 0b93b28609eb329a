#pragma once
// Writes a file so that it appears complete or not at all: the bytes go to a
// temporary file beside the target, which replaces the target by rename()
// only when every write and the close succeeded; the folder is synced after
// the rename, so the new name is on disk too. The file is made with the
// user's umask, as any file of theirs. A failed write therefore
// never leaves a partial file and never destroys an earlier file of the same
// name. Writes are buffered, so that callers may append field by field
// without a system call each.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_error.h"
#include "platform/unique_fd.h"

namespace bx {

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();  // discards an uncommitted file

  // Creates the temporary file beside target. False (with error) on failure.
  bool open(const std::string& target, std::string& error);
  // False once any write has failed; later writes are ignored.
  bool write(const void* data, size_t size);
  bool write(std::string_view text) { return write(text.data(), text.size()); }
  // Flushes, closes and renames into place. False (with error) on failure,
  // in which case the temporary file is removed and the target untouched.
  bool commit(std::string& error);
  // Removes the temporary file; the target stays as it was.
  void discard();

  bool isOpen() const { return static_cast<bool>(fd_); }
  bool failed() const { return error_.failed(); }
  // The failed step and its reason; !failed() when nothing failed.
  const FileError& error() const { return error_; }
  // error().text(), e.g. "write: No space left on device".
  std::string errorText() const { return error_.text(); }
  // error().reason(), e.g. "ENOSPC (No space left on device)", for the
  // user's message (saveFailureMessage); "" when none.
  std::string failureReason() const { return error_.reason(); }

 private:
  bool flushBuffer();
  void fail(FileError error);

  UniqueFd fd_;
  std::string target_;
  std::string tempPath_;
  std::string buffer_;
  FileError error_;
};

// The target a staging file of ours stands for: ".NAME.XXXXXX" gives NAME;
// nullopt for any other name.
std::optional<std::string> AtomicFileTargetOfStagingName(std::string_view name);

struct StaleStagingOutcome {
  enum Kind { Removed, Kept, Failed } kind;
  int osError;  // for Failed
};
// Removes a staging file that a program left when it ended before its
// commit. Kept: not a regular file, locked by a live writer, or written
// within the last minimumAgeSeconds.
StaleStagingOutcome RemoveStaleStagingFile(const std::string& path, int minimumAgeSeconds);

namespace testing_hooks {
// Tests: make every AtomicFile write fail with ENOSPC once this many bytes
// have been written in the process (negative: never, the default).
void failWritesAfterBytes(long long bytes);
}  // namespace testing_hooks

}  // namespace bx
