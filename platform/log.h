#pragma once
// The one logging call. Every line goes to syslog (ident "Bnthvxdl") at its
// priority and, when mirroring is on, to standard error with the time since
// start and the level. Lines are handed to a writer thread so that the
// receive path, which logs once per read, never waits on syslog. Control
// characters in a line (device text included) are escaped, so that one call
// is always one line and nothing reaches a terminal raw.
#include <functional>
#include <string>

namespace bx {

enum class LogLevel { Error, Warning, Info, Debug };

void log(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "error", "warning", "info", "debug".
const char* logLevelName(LogLevel level);

// Mirror every line to standard error (--verbose, or BNTHVXDL_LOG_STDERR=1).
void setLogToStderr(bool on);
// Tests: receive every line synchronously, in call order; nullptr to stop.
// The capture sees the line as syslog gets it, without the stderr prefix.
void setLogCapture(std::function<void(const std::string&)> capture);
void setLogCaptureWithLevel(std::function<void(LogLevel, const std::string&)> capture);
// Blocks until every line logged so far has been written.
void flushLog();
// Escapes control characters: "\n", "\r", "\t" by name, the other C0
// controls, DEL and the C1 controls (U+0080..U+009F, and raw bytes
// 0x80..0x9F outside a valid UTF-8 sequence) as "\\xHH" per byte. Valid
// UTF-8 text passes unchanged.
std::string escapeControl(const std::string& text);

}  // namespace bx
