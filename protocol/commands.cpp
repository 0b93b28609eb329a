#include "protocol/commands.h"

#include <cstdio>

namespace bx::cmd {

// %d and %lu carry no locale-dependent characters, so snprintf is safe here.
std::string logBlock(int logNumber) {
  char text[32];
  std::snprintf(text, sizeof text, "lp%06d\r\n", logNumber);
  return text;
}

std::string voiceData(bool acknowledged, unsigned long recording) {
  char text[40];
  std::snprintf(text, sizeof text, acknowledged ? "vh%02lu\r\n" : "vr%02lu\r\n", recording);
  return text;
}

std::string cdcWait(int level) {
  char text[32];
  std::snprintf(text, sizeof text, "#cdcwait %d\r\n", level);
  return text;
}

}  // namespace bx::cmd
