#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>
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

// Standard error as a pipe that nobody reads yet: full from the start, so
// the log's writer can take no line until the test reads.
class UnreadStderr {
 public:
  UnreadStderr() {
    if (::pipe2(pipe_, O_CLOEXEC) != 0) std::abort();
    ::fcntl(pipe_[1], F_SETPIPE_SZ, 4096);
    ::fcntl(pipe_[1], F_SETFL, O_NONBLOCK);
    while (::write(pipe_[1], std::string(512, '.').data(), 512) > 0) {
    }
    ::fcntl(pipe_[1], F_SETFL, 0);
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(pipe_[1], STDERR_FILENO);
  }
  // Reads everything until restore() closes the writing end.
  std::string readAll() {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    return text;
  }
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
    ::close(pipe_[1]);
  }
  int readEnd() const { return pipe_[0]; }
  ~UnreadStderr() {
    restore();
    ::close(pipe_[0]);
  }

 private:
  int pipe_[2] = {-1, -1};
  int saved_ = -1;
};

size_t countOf(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// While standard error takes nothing the queue stays within its bound: the
// oldest debug lines go, every other line stays, and one line counts what
// went, so each debug line is either written or counted.
TEST(LogQueue, IsBoundedByDroppingTheOldestDebugLinesAndSaysHowMany) {
  UnreadStderr unread;
  testing_hooks::setLogQueueBound(16 * 1024);
  setLogToStderr(true);
  constexpr int kDebug = 2000, kInfo = 20;
  for (int i = 0; i < kDebug; ++i) {
    log(LogLevel::Debug, "debug line %04d", i);
    if (i % (kDebug / kInfo) == 0) log(LogLevel::Info, "info line %04d", i);
  }
  std::string text;
  std::thread reader([&] { text = unread.readAll(); });
  EXPECT_TRUE(flushLog(std::chrono::minutes(1)));
  setLogToStderr(false);
  testing_hooks::setLogQueueBound(kLogQueueBound);
  unread.restore();  // the reader sees the end
  reader.join();

  EXPECT_EQ(countOf(text, "info: info line "), static_cast<size_t>(kInfo));
  const size_t written = countOf(text, "debug: debug line ");
  size_t dropped = 0;
  for (size_t at = text.find(" log lines dropped: "); at != std::string::npos;
       at = text.find(" log lines dropped: ", at + 1)) {
    const size_t start = text.rfind(' ', at - 1) + 1;
    dropped += std::stoul(text.substr(start, at - start));
  }
  EXPECT_GT(dropped, 0u);
  EXPECT_EQ(written + dropped, static_cast<size_t>(kDebug)) << text.substr(0, 2000);
  // The newest lines are the ones kept.
  EXPECT_NE(text.find("debug line 1999"), std::string::npos);
}

// With a standard error nobody reads, a flush gives up at its limit and the
// program still ends: the writer's last wait has a deadline too.
TEST(LogQueue, AFlushIntoAnUnreadPipeEndsAtItsLimit) {
  UnreadStderr unread;
  setLogToStderr(true);
  log(LogLevel::Info, "a line nobody reads");
  EXPECT_FALSE(flushLog(std::chrono::milliseconds(50)));
  std::string text;
  std::thread reader([&] { text = unread.readAll(); });
  EXPECT_TRUE(flushLog(std::chrono::minutes(1)));
  setLogToStderr(false);
  unread.restore();
  reader.join();
  EXPECT_NE(text.find("info: a line nobody reads"), std::string::npos);
}

// The exit itself: a child that logs into a full pipe nobody reads, then
// returns from main, must end on its own.
TEST(LogQueue, AProgramLoggingIntoAnUnreadPipeExits) {
  if (std::getenv("BX_LOG_EXIT_CHILD")) {
    setLogToStderr(true);
    for (int i = 0; i < 5000; ++i) log(LogLevel::Info, "exit probe line %d", i);
    return;  // main returns; the log's exit flush must give up in time
  }
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(fds[1], STDERR_FILENO);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, STDOUT_FILENO);
    char* const environment[] = {const_cast<char*>("BX_LOG_EXIT_CHILD=1"), nullptr};
    ::execle("/proc/self/exe", "log_exit_child", "--gtest_filter=LogQueue.AProgramLoggingIntoAnUnreadPipeExits",
             static_cast<char*>(nullptr), environment);
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  ::close(fds[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);  // a hang here is the fault
  ::close(fds[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace bx
