/*
 * Starts writing a range's dirty pages to disk without waiting for them; where the call is missing
 * it does nothing.
 */
#include "platform/write_back.h"

#include <fcntl.h>

namespace bx {

// Gives no durability: neither completion nor metadata is assured, so it does not replace fsync.
void startWriteBack(int fd, uint64_t offset, uint64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)offset;
  (void)length;
#endif
}

}  // namespace bx
