#pragma once
// Every command the host sends. Numbers are zero-padded decimal; the
// formatting never depends on the process locale.
#include <string>

namespace bx::cmd {

inline constexpr const char* kKind = "#kind\r\n";
inline constexpr const char* kDetail = "#detail\r\n";
inline constexpr const char* kGser = "#gser\r\n";
inline constexpr const char* kVoiceIndex = "vi\r\n";
inline constexpr const char* kLogHistory = "lh\r\n";
inline constexpr const char* kVoiceAck = "vx\r\n";

// The log numbers "lp%06d" can name: a request for any other number is one
// the instrument cannot mean, so it is never sent.
inline constexpr long long kHighestLogNumber = 999999;
constexpr bool isLogNumber(long long number) { return number >= 0 && number <= kHighestLogNumber; }
// "lp%06d\r\n"
std::string logBlock(int logNumber);
// "vh%02lu\r\n" (acknowledged) or "vr%02lu\r\n"
std::string voiceData(bool acknowledged, unsigned long recording);
// "#cdcwait %d\r\n"
std::string cdcWait(int level);

}  // namespace bx::cmd
