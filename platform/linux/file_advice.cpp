/*
 * Tells the kernel that a descriptor will be read front to back; offset and length 0 cover the
 * whole file.
 */
#include "platform/file_advice.h"

#include <fcntl.h>

namespace bx {

void adviseSequentialRead(int fd) { ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

}  // namespace bx
