#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/serial_port.h"
#include "protocol/receive_loop.h"
#include "session/data_paths.h"
#include "support/test_env.h"

namespace bx {
namespace {

// Records what the loop hands on, unit by unit.
struct Recorder : ReceiveSink {
  std::vector<std::string> units;
  void textReply(std::string b) override { units.push_back("text:" + b); }
  void voiceIndex(std::string b) override { units.push_back("index:" + b); }
  void clipBytes(const uint8_t*, size_t n) override { units.push_back("voice:" + std::to_string(n)); }
  void logHistory(const std::array<uint8_t, 32>&) override { units.push_back("history"); }
  void blockProgress(int) override {}
  void logBlock(std::vector<uint8_t> b) override {
    units.push_back("block:" + std::to_string(b.size()));
    lastBlock = std::move(b);
  }
  std::vector<uint8_t> lastBlock;
};

class ReceiveLoopFraming : public ::testing::Test {
 protected:
  // One call stands for one read from the port, so where a test splits its bytes matters.
  void feed(const std::string& bytes) { loop.dispatch(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
  void feed(size_t n, char fill = 'x') { feed(std::string(n, fill)); }

  PayloadExpectation expected;
  SerialPort port{{}};
  Recorder handlers;
  ReceiveLoop loop{port, expected, handlers};
};

// Each read is one reply; the engine pairs it with its command.
TEST_F(ReceiveLoopFraming, TextRepliesAreOneReadEachAndNeverJoined) {
  feed("OK BX3");
  feed("40CS\r\n");
  feed(std::string("OK a\0b", 6));
  EXPECT_EQ(handlers.units,
            (std::vector<std::string>{"text:OK BX3", "text:40CS\r\n", "text:" + std::string("OK a\0b", 6)}));
}

TEST_F(ReceiveLoopFraming, AFullReadIsOneReplyOfTheReadSize) {
  test::LogCapture capture;
  feed(4096, 'A');
  ASSERT_EQ(handlers.units.size(), 1u);
  EXPECT_EQ(handlers.units[0].size(), 5u + 4096u);
}

TEST_F(ReceiveLoopFraming, VoiceIndexCompletesOnlyWithAReadHoldingCrLf) {
  expected.expect(eSERIAL_RX_VOICE_INDEX);
  feed("0001(002-7A7),abc\r");
  feed("\n");  // CR LF split across reads: this read holds no CR LF
  EXPECT_TRUE(handlers.units.empty());
  feed(",\r\n");
  ASSERT_EQ(handlers.units.size(), 1u);
  EXPECT_EQ(handlers.units[0], "index:0001(002-7A7),abc\r\n,\r\n");
  // The next reply starts from the beginning again.
  feed("0000(002-7A7),\r\n");
  EXPECT_EQ(handlers.units.back(), "index:0000(002-7A7),\r\n");
}

// A reply past one entry per block of the largest ring is cut there, and
// the log says by how much.
TEST_F(ReceiveLoopFraming, AnOverlongVoiceIndexIsCutAtItsBound) {
  expected.expect(eSERIAL_RX_VOICE_INDEX);
  test::LogCapture capture;
  for (size_t fed = 0; fed < ReceiveLoop::kVoiceIndexSize; fed += 3000) feed(3000, 'a');
  feed("\r\n");
  ASSERT_EQ(handlers.units.size(), 1u);
  EXPECT_EQ(handlers.units[0].size(), 6u + ReceiveLoop::kVoiceIndexSize);
  const size_t fed = (ReceiveLoop::kVoiceIndexSize + 2999) / 3000 * 3000 + 2;
  EXPECT_TRUE(capture.containsPrefix("voice index longer than " + std::to_string(ReceiveLoop::kVoiceIndexSize) +
                                     " bytes: " + std::to_string(fed - ReceiveLoop::kVoiceIndexSize) +
                                     " bytes dropped"));
}

TEST_F(ReceiveLoopFraming, LogHistoryCountsOnlyAnExact32ByteRead) {
  expected.expect(eSERIAL_RX_LOG_HISTORY);
  feed(31);
  feed(33);
  feed(32);
  EXPECT_EQ(handlers.units, (std::vector<std::string>{"history"}));
}

TEST_F(ReceiveLoopFraming, LogBlocksAreFramedAt4096Exactly) {
  expected.expect(eSERIAL_RX_LOG_DATA);
  feed(1000);
  feed(1000);
  feed(1000);
  feed(1096);
  EXPECT_EQ(handlers.units, (std::vector<std::string>{"block:4096"}));

  // 4000 + 200 passes 4096 without equalling it: never complete, and the
  // buffer does not grow with more bytes.
  feed(4000);
  feed(200);
  for (int i = 0; i < 100; ++i) feed(4096);
  EXPECT_EQ(handlers.units.size(), 1u);
  // A new request starts a fresh block.
  expected.expect(eSERIAL_RX_LOG_DATA);
  feed(4096, 'z');
  EXPECT_EQ(handlers.units.back(), "block:4096");
  EXPECT_EQ(handlers.lastBlock.front(), 'z');
}

TEST_F(ReceiveLoopFraming, UnknownPayloadTypesAreDropped) {
  for (int type : {1, 6, 99}) {
    expected.expect(static_cast<ReceiveDataType>(type));
    feed("anything\r\n");
  }
  EXPECT_TRUE(handlers.units.empty());
}

}  // namespace
}  // namespace bx
