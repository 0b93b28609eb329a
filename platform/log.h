#pragma once
// The one logging call. Every line goes to syslog (ident "Bnthvxdl") and,
// when mirroring is on, to standard error. Lines are handed to a writer
// thread so that the receive path, which logs once per read, never waits on
// syslog. Control characters in a line (device text included) are escaped,
// so that one call is always one line.
#include <functional>
#include <string>

namespace bx {

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Mirror every line to standard error (--verbose, or BNTHVXDL_LOG_STDERR=1).
void setLogToStderr(bool on);
// Tests: receive every line synchronously, in call order; nullptr to stop.
void setLogCapture(std::function<void(const std::string&)> capture);
// Blocks until every line logged so far has been written.
void flushLog();
// Escapes control characters ("\n" -> "\\n", others as "\\xHH").
std::string escapeControl(const std::string& text);

}  // namespace bx
