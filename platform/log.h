#pragma once
// The one logging call. Every line goes to syslog (ident "Bnthvxdl") at its
// priority and, when mirroring is on, to standard error with the time since
// start and the level. Lines are handed to a writer thread so that the
// receive path, which logs once per read, never waits on syslog or on a
// standard error that nobody reads: the queue between them is bounded.
// Control and format characters in a line (device text included) are
// escaped, so that one call is always one line and nothing reaches a
// terminal raw or reorders what it shows.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "platform/text.h"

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
// The most the queue of lines not yet written may hold: past
// it the oldest debug lines are dropped first, and one line says how many.
inline constexpr size_t kLogQueueBound = 512 * 1024;
// How long the exit waits for standard error to take the last lines.
inline constexpr std::chrono::milliseconds kExitFlushLimit{2000};

// Blocks until every line logged so far has been written (or dropped), or
// the limit passed: false then. A pipe that nobody reads never holds the
// caller longer than the limit.
bool flushLog(std::chrono::milliseconds limit = kExitFlushLimit);
// escapeControl(), which every line goes through, is declared in
// platform/text.h, included here for the callers that escape for the log.

namespace testing_hooks {
// Tests: a smaller bound for the queue of lines (kLogQueueBound restores it).
void setLogQueueBound(size_t bytes);
}  // namespace testing_hooks

}  // namespace bx
