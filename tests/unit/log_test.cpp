#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/log.h"
#include "support/test_env.h"

namespace bx {
namespace {

// Hostile bytes a device, a file name or a registry entry may carry, and
// what a terminal or the journal gets instead.
TEST(EscapeControl, LeavesNoControlForATerminalAndKeepsText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain text 123", "plain text 123"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {"\x1b[2J", "\\x1b[2J"},                       // C0 escape
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x7f", "\\x7f"},                             // DEL
      {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},           // U+009B, the 8-bit CSI
      {"\xc2\x80|\xc2\x9f", "\\xc2\\x80|\\xc2\\x9f"},  // both ends of C1
      {"\x9b" "31m", "\\x9b31m"},                    // a raw CSI byte, not UTF-8
      {"\x80\x85\x90", "\\x80\\x85\\x90"},           // stray continuation bytes
      {"\xc0\x9b", "\xc0\\x9b"},                     // overlong lead, then raw CSI
      {"\xe6\x9b", "\xe6\\x9b"},                     // cut-off sequence
      {"\xed\xa0\x9b", "\xed\xa0\\x9b"},             // a surrogate is no text
      {"\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},      // U+00A0 and é stay
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},  // 日本語
      {"\xe6\x97\x9b", "\xe6\x97\x9b"},              // 0x9B inside a valid sequence
      {"\xf0\x9f\x90\xa0", "\xf0\x9f\x90\xa0"},      // a four-byte character
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(escapeControl(input), expected) << expected;
}

TEST(Log, EveryLineCarriesItsLevel) {
  std::vector<std::pair<LogLevel, std::string>> lines;
  setLogCaptureWithLevel([&](LogLevel level, const std::string& line) { lines.emplace_back(level, line); });
  log(LogLevel::Error, "read error! %ld", -1L);
  log(LogLevel::Warning, "w");
  log(LogLevel::Debug, "device said \x1b[31m");
  log(LogLevel::Info, "Device added.");
  log(LogLevel::Debug, "del \x7f csi \xc2\x9b utf8 \xc3\xa9");
  setLogCaptureWithLevel(nullptr);
  const std::vector<std::pair<LogLevel, std::string>> expected = {{LogLevel::Error, "read error! -1"},
                                                                  {LogLevel::Warning, "w"},
                                                                  {LogLevel::Debug, "device said \\x1b[31m"},
                                                                  {LogLevel::Info, "Device added."},
                                                                  {LogLevel::Debug, "del \\x7f csi \\xc2\\x9b utf8 \xc3\xa9"}};
  EXPECT_EQ(lines, expected);
}

// True when text holds the line "<spaces><seconds>.<3 digits> <rest>".
bool hasMirroredLine(const std::string& text, const std::string& rest) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    size_t i = line.find_first_not_of(' ');
    const size_t digits = i;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    if (i == digits || i + 5 > line.size() || line[i] != '.') continue;
    const auto digit = [&](size_t at) { return std::isdigit(static_cast<unsigned char>(line[at])) != 0; };
    if (!digit(i + 1) || !digit(i + 2) || !digit(i + 3) || line[i + 4] != ' ') continue;
    if (line.substr(i + 5) == rest) return true;
  }
  return false;
}

TEST(Log, TheStderrMirrorPrefixesTimeAndLevelButKeepsTheText) {
  test::TempDir dir;
  const std::string path = dir.file("stderr.txt");
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(file, STDERR_FILENO);
  ::close(file);
  setLogToStderr(true);
  log(LogLevel::Warning, "mirror probe %d", 7);
  log(LogLevel::Info, "info probe");
  flushLog();
  setLogToStderr(false);
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  const std::string text = test::readFile(path);
  EXPECT_TRUE(hasMirroredLine(text, "warning: mirror probe 7")) << text;
  EXPECT_TRUE(hasMirroredLine(text, "info: info probe")) << text;
}

}  // namespace
}  // namespace bx
