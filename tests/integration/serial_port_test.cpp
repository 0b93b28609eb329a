#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <sys/file.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/serial_port.h"
#include "platform/linux/serial_linux.h"
#include "platform/log.h"
#include "support/test_env.h"

namespace bx {
namespace {

// A pty whose master the test holds; the port opens the slave.
struct Pty {
  Pty() {
    char name[256];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) std::abort();
    path = name;
    // The slave stays open here so that master reads never fail with EIO
    // while the port is closed.
  }
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  void hangUp() {
    ::close(master);
    master = -1;
  }
  std::string readMaster() {
    char buffer[256];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
  int master = -1;
  int slave = -1;
  std::string path;
};

bool eventually(const std::function<bool()>& pred) {
  for (int i = 0; i < 500; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

class SerialPortTest : public ::testing::Test {
 protected:
  SerialPortTest()
      : port(SerialPort::Hooks{[this] { ++opened; }, [this] { ++failed; },
                               [this] {
                                 // A minimal receive loop with the real end steps.
                                 port.setReadThreadRunning(true);
                                 uint8_t buffer[4096];
                                 for (;;) {
                                   if (port.serialFileDescriptor() == -1) break;
                                   const long n = port.read(buffer, sizeof buffer);
                                   if (n == SerialPort::kWoken) continue;
                                   if (n < 0) break;
                                   received += static_cast<int>(n);
                                 }
                                 port.closeFromReceiveLoop();
                                 port.setReadThreadRunning(false);
                               },
                               [this](const SerialWriteFailure& failure) {
                                 std::lock_guard lock(failuresMutex);
                                 failures.push_back(failure);
                               }}) {}

  std::vector<SerialWriteFailure> writeFailures() {
    std::lock_guard lock(failuresMutex);
    return failures;
  }

  std::atomic<int> opened{0}, failed{0}, received{0};
  std::mutex failuresMutex;
  std::vector<SerialWriteFailure> failures;
  test::LogCapture logs;
  SerialPort port;
};

TEST_F(SerialPortTest, AMissingPathFailsWithoutDescriptorOrLoop) {
  EXPECT_EQ(port.openSerialPort("/dev/no-such-instrument", 9600), "Error: couldn't open serial port");
  EXPECT_EQ(port.serialFileDescriptor(), -1);
  EXPECT_FALSE(port.readThreadRunning());
  EXPECT_EQ(failed.load(), 1);
  EXPECT_TRUE(logs.contains("serial port open error:Error: couldn't open serial port no:2"));
  const SerialOpenFailure failure = port.lastOpenFailure();
  EXPECT_EQ(failure.error, "Error: couldn't open serial port");
  EXPECT_EQ(failure.osError, ENOENT);
  EXPECT_EQ(failure.reason, "ENOENT (No such file or directory)");
}

TEST(SerialOpenHint, PointsToTheFixForTheReasonsAUserCanMend) {
  EXPECT_STREQ(serialOpenHintKey(EACCES), "serial_permission_hint");
  EXPECT_STREQ(serialOpenHintKey(EBUSY), "serial_busy_hint");
  EXPECT_STREQ(serialOpenHintKey(EWOULDBLOCK), "serial_busy_hint");
  EXPECT_EQ(serialOpenHintKey(ENOENT), nullptr);
}

TEST_F(SerialPortTest, OpensRawAtTheSpeedAndSendsWholeCommands) {
  Pty pty;
  ASSERT_EQ(port.openSerialPort(pty.path, 9600), "");
  EXPECT_TRUE(logs.contains("serial port open:" + pty.path));
  ASSERT_TRUE(eventually([&] { return port.readThreadRunning(); }));

  struct termios tio;
  ASSERT_EQ(tcgetattr(pty.slave, &tio), 0);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(readArbitrarySpeed(pty.slave), 9600u);

  const std::string longCommand = "lp000123\r\n" + std::string(30, 'x');
  EXPECT_TRUE(port.writeString(longCommand));
  EXPECT_EQ(pty.readMaster(), longCommand);  // sent whole; only the log line is cut
  EXPECT_TRUE(logs.contains("writeString:" + escapeControl(longCommand.substr(0, 28))));

  ASSERT_EQ(::write(pty.master, "hello", 5), 5);
  EXPECT_TRUE(eventually([&] { return received.load() == 5; }));
}

TEST_F(SerialPortTest, ReopeningEndsTheOldLoopFirst) {
  Pty first, second;
  ASSERT_EQ(port.openSerialPort(first.path, 9600), "");
  ASSERT_TRUE(eventually([&] { return port.readThreadRunning(); }));
  // The old loop is blocked in a read; the reopen must wake it and wait.
  ASSERT_EQ(port.openSerialPort(second.path, 9600), "");
  ASSERT_TRUE(eventually([&] { return port.readThreadRunning(); }));
  ASSERT_EQ(::write(second.master, "abc", 3), 3);
  EXPECT_TRUE(eventually([&] { return received.load() == 3; }));
  EXPECT_EQ(opened.load(), 2);
}

TEST_F(SerialPortTest, AHangUpEndsTheLoopAndLaterWritesReportNoPort) {
  Pty pty;
  ASSERT_EQ(port.openSerialPort(pty.path, 9600), "");
  ASSERT_TRUE(eventually([&] { return port.readThreadRunning(); }));
  ::close(pty.slave);
  pty.slave = -1;
  pty.hangUp();
  EXPECT_TRUE(eventually([&] { return !port.readThreadRunning(); }));
  EXPECT_EQ(port.serialFileDescriptor(), -1);
  EXPECT_FALSE(port.writeString("#kind\r\n"));
  EXPECT_TRUE(logs.contains("writeString:serialFileDescripter -1"));
}

TEST_F(SerialPortTest, WritingWithNoPortWritesNothing) { EXPECT_FALSE(port.writeString("#kind\r\n")); }

// TIOCEXCL does not stop root, so the second open is tried by an
// unprivileged child.
// The exit status of an unprivileged child's open of path: 0 opened, 1
// refused with EBUSY, 2 refused otherwise.
int unprivilegedOpen(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ::_exit(fd >= 0 ? 0 : errno == EBUSY ? 1 : 2);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(SerialPortTest, TheOpenPortIsExclusiveUntilItCloses) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  Pty pty;
  ::chmod(pty.path.c_str(), 0666);
  ASSERT_EQ(port.openSerialPort(pty.path, 9600), "");
  EXPECT_EQ(unprivilegedOpen(pty.path), 1) << "a second open of the held port was not refused with EBUSY";
  port.close();
  // The next program, a simulator's next session, opens it as anyone may.
  EXPECT_EQ(unprivilegedOpen(pty.path), 0) << "exclusive mode outlived the close";
}

TEST_F(SerialPortTest, ClosingLeavesTheLineAsConfigured) {
  Pty pty;
  struct termios before;
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u);  // a fresh pty is cooked
  ASSERT_EQ(port.openSerialPort(pty.path, 115200), "");
  struct termios open;
  ASSERT_EQ(tcgetattr(pty.slave, &open), 0);
  port.close();
  struct termios after;
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  // Raw and at our speed still: the settings found are never written back.
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(after.c_iflag, open.c_iflag);
  EXPECT_EQ(after.c_oflag, open.c_oflag);
  EXPECT_EQ(after.c_cflag, open.c_cflag);
  EXPECT_EQ(after.c_lflag, open.c_lflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&open));
}

// Exclusive mode does not stop root; the advisory lock does, and a failed
// open must leave the holder's exclusive mode alone.
TEST_F(SerialPortTest, ASecondOpenOfAHeldPortFailsWithTheLockAndItsReason) {
  Pty pty;
  ASSERT_EQ(port.openSerialPort(pty.path, 9600), "");
  SerialPort second(SerialPort::Hooks{});
  const std::string error = second.openSerialPort(pty.path, 9600);
  const SerialOpenFailure failure = second.lastOpenFailure();
  if (::geteuid() == 0) {
    EXPECT_EQ(error, "Error: couldn't obtain lock on serial port");
    EXPECT_EQ(failure.osError, EWOULDBLOCK);
    EXPECT_EQ(failure.reason.rfind("EAGAIN (", 0), 0u) << failure.reason;
  } else {
    EXPECT_EQ(error, "Error: couldn't open serial port");
    EXPECT_EQ(failure.osError, EBUSY);
  }
  int exclusive = 0;
  ASSERT_EQ(::ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1);
  EXPECT_EQ(second.serialFileDescriptor(), -1);
  // The holder still works.
  EXPECT_TRUE(port.writeString("#kind\r\n"));
  EXPECT_EQ(pty.readMaster(), "#kind\r\n");
}

// Another reader on the same tty (root gets past exclusive mode) can take
// the bytes a wait announced; the port must then wait again, not block in
// a read that closing cannot wake.
TEST_F(SerialPortTest, ClosingEndsTheLoopWhileAnotherReaderDrainsTheTty) {
  Pty pty;
  ASSERT_EQ(port.openSerialPort(pty.path, 9600), "");
  ASSERT_TRUE(eventually([&] { return port.readThreadRunning(); }));
  std::atomic<int> stolen{0};
  std::thread rival([&] {
    char byte;
    while (::read(pty.slave, &byte, 1) == 1 && byte != 'q') ++stolen;
  });
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(::write(pty.master, "x", 1), 1);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  EXPECT_TRUE(eventually([&] { return stolen.load() + received.load() == 300; }));
  auto closed = std::async(std::launch::async, [&] { port.close(); });
  const bool ended = closed.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // The close put the line back to cooked mode: the rival sees a line.
  ASSERT_EQ(::write(pty.master, "q\n", 2), 2);
  rival.join();
  if (!ended) {
    ADD_FAILURE() << "close() did not end the receive loop";
    std::_Exit(1);  // the loop is stuck in read(); nothing can join it
  }
}

// Reads the pty's master until `count` bytes came, the master fails, or
// nothing more comes for long enough to call it lost (a guard against a
// hang, not a speed check).
std::string readMasterFully(int master, size_t count) {
  std::string got;
  std::vector<char> buffer(4096);
  while (got.size() < count) {
    pollfd in{master, POLLIN, 0};
    if (::poll(&in, 1, 20'000) != 1) break;
    const ssize_t n = ::read(master, buffer.data(), buffer.size());
    if (n <= 0) break;
    got.append(buffer.data(), static_cast<size_t>(n));
  }
  return got;
}

// 64 KiB is far more than a pty holds, so the line stays full until the
// peer reads.
std::string bigCommand() {
  std::string bytes(64 * 1024, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

// The caller's side of a peer that stopped reading: the call only queues,
// so it returns with most of the command still waiting, and every byte
// arrives, in order, once the peer reads again. A write done by the caller
// would have given up after its one-second stall and lost the rest.
TEST_F(SerialPortTest, APeerThatStopsReadingHoldsNoCallerAndLosesNoCommand) {
  Pty pty;
  port.setWriteDeadline(std::chrono::minutes(10));
  ASSERT_EQ(port.openSerialPort(pty.path, 9600), "");
  const std::string big = bigCommand();
  std::string expected = big;
  ASSERT_TRUE(port.writeString(big));
  for (int i = 0; i < 50; ++i) {
    const std::string command = "#lp" + std::to_string(i) + "\r\n";
    ASSERT_TRUE(port.writeString(command));
    expected += command;
  }
  EXPECT_EQ(readMasterFully(pty.master, expected.size()), expected);
  EXPECT_TRUE(writeFailures().empty());
}

// close() wakes the receive thread, which writes only what the line takes
// at once: it never waits behind the rest of a command.
TEST_F(SerialPortTest, ClosingReturnsBehindALongWriteToAPeerThatDrainsSlowly) {
  Pty pty;
  port.setWriteDeadline(std::chrono::minutes(10));
  ASSERT_EQ(port.openSerialPort(pty.path, 9600), "");
  std::atomic<bool> stop{false};
  std::atomic<size_t> drained{0};
  std::thread slowPeer([&] {
    char byte;
    while (!stop.load()) {
      pollfd in{pty.master, POLLIN, 0};
      if (::poll(&in, 1, 20) == 1 && ::read(pty.master, &byte, 1) == 1) ++drained;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  ASSERT_TRUE(port.writeString(bigCommand()));
  port.close();  // a close that waited for the write would take over twenty minutes
  stop.store(true);
  slowPeer.join();
  EXPECT_LT(drained.load(), 64u * 1024);
  EXPECT_EQ(port.serialFileDescriptor(), -1);
  EXPECT_FALSE(port.writeString("#kind\r\n"));
}

// A stalled peer: the command being written misses its deadline, the
// commands behind it are dropped with it, the failure is reported with
// its reason, and the port goes on reading and writing.
TEST_F(SerialPortTest, ACommandThatMissesItsDeadlineIsReportedAndEndsTheQueue) {
  Pty pty;
  port.setWriteDeadline(std::chrono::milliseconds(50));
  ASSERT_EQ(port.openSerialPort(pty.path, 9600), "");
  ASSERT_TRUE(port.writeString(bigCommand()));
  ASSERT_TRUE(port.writeString("#kind\r\n"));
  ASSERT_TRUE(port.writeString("#detail\r\n"));
  ASSERT_TRUE(eventually([&] { return !writeFailures().empty(); }));
  const auto failures = writeFailures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].command, bigCommand().substr(0, 28));
  EXPECT_EQ(failures[0].osError, ETIMEDOUT);
  EXPECT_EQ(failures[0].dropped, 2u);
  EXPECT_TRUE(logs.contains("writeString failed: ETIMEDOUT (Connection timed out)"));
  EXPECT_TRUE(logs.contains("writeString: 2 queued commands dropped"));

  // What was on the line is read away; the dropped commands never follow.
  ::tcflush(pty.master, TCIFLUSH);
  port.setWriteDeadline(std::chrono::minutes(10));
  ASSERT_TRUE(port.writeString("#gser\r\n"));
  std::string got;
  ASSERT_TRUE(eventually([&] {
    got += pty.readMaster();
    return got.find("#gser\r\n") != std::string::npos;
  }));
  EXPECT_EQ(got.find("#kind"), std::string::npos) << got;
  ASSERT_EQ(::write(pty.master, "hello", 5), 5);
  EXPECT_TRUE(eventually([&] { return received.load() == 5; }));
}

// Commands from several threads go out whole, each thread's in its order.
TEST_F(SerialPortTest, CommandsFromSeveralThreadsGoOutWholeAndInOrder) {
  Pty pty;
  ASSERT_EQ(port.openSerialPort(pty.path, 9600), "");
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) port.writeString("<" + std::to_string(t) + ":" + std::to_string(i) + ">");
    });
  }
  size_t total = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) total += 4 + std::to_string(i).size();
  }
  const std::string got = readMasterFully(pty.master, total);
  for (auto& w : writers) w.join();
  ASSERT_EQ(got.size(), total);
  int next[kThreads] = {};
  for (size_t at = 0; at < got.size();) {
    ASSERT_EQ(got[at], '<') << "a command was cut at " << at;
    const size_t end = got.find('>', at);
    ASSERT_NE(end, std::string::npos);
    const int t = got[at + 1] - '0';
    ASSERT_EQ(std::stoi(got.substr(at + 3, end - at - 3)), next[t]++) << "thread " << t << " out of order";
    at = end + 1;
  }
  EXPECT_TRUE(writeFailures().empty());
}

}  // namespace
}  // namespace bx
