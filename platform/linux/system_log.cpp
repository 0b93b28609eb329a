/*
 * Takes a system log as present when /dev/log exists; a dangling link counts as absent.
 */
#include "platform/system_log.h"

#include <sys/stat.h>

namespace bx {

bool systemLogPresent() {
  struct stat st;
  return ::stat("/dev/log", &st) == 0;
}

}  // namespace bx
