#pragma once
// Whether the host's system log is there to receive lines. Without it (a
// container, a CI machine) every syslog() call would try to connect again.

namespace bx {

bool systemLogPresent();

}  // namespace bx
