#pragma once
// Why a file operation failed, with the step and the operating system's
// reason kept apart: the log and error texts name the step, the user's
// message only the reason. A file refused for its type (a FIFO where a
// dive file should be) carries that type instead of an errno.
#include <string>

namespace bx {

struct FileError {
  const char* step = nullptr;      // "open", "create", "write", "fsync", "close", "rename"; null: no failure
  int osError = 0;                 // errno of the step; 0 when the file was refused for its type
  const char* fileType = nullptr;  // e.g. "a FIFO" when the file is not a regular one

  static FileError of(const char* step, int osError) { return {step, osError, nullptr}; }
  static FileError notRegular(const char* step, const char* fileType) { return {step, 0, fileType}; }

  bool failed() const { return step != nullptr; }
  // The reason alone: "ENOSPC (No space left on device)", "not a regular
  // file (a FIFO)"; "" when nothing failed.
  std::string reason() const;
  // The step and its reason: "write: ENOSPC (No space left on device)",
  // "open: not a regular file (a FIFO)"; "" when nothing failed.
  std::string text() const;
};

}  // namespace bx
