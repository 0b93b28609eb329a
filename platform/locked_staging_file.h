#pragma once
// A staging file that one program at a time may hold: opened (or made) as a
// regular file without following a final link and without blocking, then
// locked exclusively. The lock binds every program that stages into the
// same name, so two of them never write into one file.
#include <string>

#include "platform/unique_fd.h"

namespace bx {

struct LockedStagingFile {
  enum Kind { Locked, Busy, Failed } kind = Failed;
  UniqueFd fd;       // open and locked when kind is Locked
  int osError = 0;   // for Busy (EWOULDBLOCK) and Failed
  const char* step = "";  // the step that failed: "create" or "lock"
};

// replaceNonRegular: what stands at the name and is no regular file (a link,
// a FIFO) is ours to remove and make afresh; otherwise it is refused.
LockedStagingFile LockStagingFile(const std::string& path, bool replaceNonRegular);

}  // namespace bx
