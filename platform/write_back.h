#pragma once
// Starts the operating system writing a file's range to disk without waiting
// for it, so that a later fsync finds little left to do. A hint: a host
// without it, or a refused request, changes nothing but the time of that
// fsync.
#include <cstdint>

namespace bx {

void startWriteBack(int fd, uint64_t offset, uint64_t length);

}  // namespace bx
