/*
 * Drives the receive loop's framing by handing byte strings straight to dispatch and comparing the
 * units that come out. The shared state decides how bytes are read: the port status names the
 * handler for a text reply, and the payload type selects voice index, log history or log block
 * framing. A test therefore sets the state before it feeds. Handlers append to one list, so both
 * the number and the order of units can be checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/serial_port.h"
#include "protocol/receive_loop.h"
#include "protocol/shared_state.h"
#include "support/test_env.h"

namespace bx {
namespace {

// Records what the loop hands on, unit by unit.
struct Recorder : ReceiveHandlers {
  // An entry is a prefix plus the text, or plus the byte count for voice data and blocks. The text
  // is copied, so it stays valid after the loop reuses its buffer.
  std::vector<std::string> units;
  void kindReply(std::string_view b) override { units.push_back("kind:" + std::string(b)); }
  void detailReply(std::string_view t) override { units.push_back("detail:" + std::string(t)); }
  void gserReply(std::string_view t) override { units.push_back("gser:" + std::string(t)); }
  void cdcwaitReply(std::string_view t) override { units.push_back("cdcwait:" + std::string(t)); }
  void otherReply(std::string_view t) override { units.push_back("other:" + std::string(t)); }
  void voiceIndex(std::string_view b) override { units.push_back("index:" + std::string(b)); }
  void voiceData(const uint8_t*, size_t n) override { units.push_back("voice:" + std::to_string(n)); }
  void logHistory(const uint8_t*) override { units.push_back("history"); }
  void logBlock(const std::vector<uint8_t>& b) override { units.push_back("block:" + std::to_string(b.size())); }
};

class ReceiveLoopFraming : public ::testing::Test {
 protected:
  // One call stands for one read from the port, so where a test splits its bytes matters.
  void feed(const std::string& bytes) { loop.dispatch(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
  void feed(size_t n, char fill = 'x') { feed(std::string(n, fill)); }

  SharedState state;
  SerialPort port{{}};
  Recorder handlers;
  // Declared last because it is built from the three members above, which are constructed in this
  // order and destroyed after it.
  ReceiveLoop loop{port, state, handlers};
};

TEST_F(ReceiveLoopFraming, TextRepliesGoByStateAndAreNeverJoined) {
  state.g_serial_port_status = TRY_CONNECT_RX_KIND;
  feed("OK BX3");
  feed("40CS\r\n");
  state.g_serial_port_status = TRY_CONNECT_RX_DETAIL;
  // The explicit length keeps the NUL inside the string; the handler gets only the text before it,
  // "OK a".
  feed(std::string("OK a\0b", 6));
  state.g_serial_port_status = CONNECTED_IDLE;
  feed("stray\r\n");
  EXPECT_EQ(handlers.units, (std::vector<std::string>{"kind:OK BX3", "kind:40CS\r\n", "detail:OK a", "other:stray\r\n"}));
}

TEST_F(ReceiveLoopFraming, AFullReadInATextStateIsTerminatedWithoutOverrun) {
  state.g_serial_port_status = TRY_CONNECT_RX_GSER;
  test::LogCapture capture;
  feed(4096, 'A');
  ASSERT_EQ(handlers.units.size(), 1u);
  // 5 is the length of the "gser:" prefix; all 4096 bytes are handed on.
  EXPECT_EQ(handlers.units[0].size(), 5u + 4096u);
}

TEST_F(ReceiveLoopFraming, VoiceIndexCompletesOnlyWithAReadHoldingCrLf) {
  state.g_receive_data_type_is_voice_record = eSERIAL_RX_VOICE_INDEX;
  feed("0001(002-7A7),abc\r");
  feed("\n");  // CR LF split across reads: this read holds no CR LF
  EXPECT_TRUE(handlers.units.empty());
  feed(",\r\n");
  ASSERT_EQ(handlers.units.size(), 1u);
  // Bytes from the incomplete reads are kept, so the unit holds all three reads joined.
  EXPECT_EQ(handlers.units[0], "index:0001(002-7A7),abc\r\n,\r\n");
  // The next reply starts from the beginning again.
  feed("0000(002-7A7),\r\n");
  EXPECT_EQ(handlers.units.back(), "index:0000(002-7A7),\r\n");
}

// A reply past one entry per block of the largest ring is cut there, and
// the log says by how much.
TEST_F(ReceiveLoopFraming, AnOverlongVoiceIndexIsCutAtItsBound) {
  state.g_receive_data_type_is_voice_record = eSERIAL_RX_VOICE_INDEX;
  test::LogCapture capture;
  for (size_t fed = 0; fed < ReceiveLoop::kVoiceIndexSize; fed += 3000) feed(3000, 'a');
  feed("\r\n");
  ASSERT_EQ(handlers.units.size(), 1u);
  // 6 is the length of "index:". The closing CR LF still completes the reply although its own
  // bytes fall past the bound.
  EXPECT_EQ(handlers.units[0].size(), 6u + ReceiveLoop::kVoiceIndexSize);
  // The loop's reads rounded up to whole 3000s, plus the CR LF. With a bound of 7000, three reads
  // and the CR LF would make 9002 bytes, 2002 of them dropped.
  const size_t fed = (ReceiveLoop::kVoiceIndexSize + 2999) / 3000 * 3000 + 2;
  EXPECT_TRUE(capture.containsPrefix("voice index longer than " + std::to_string(ReceiveLoop::kVoiceIndexSize) +
                                     " bytes: " + std::to_string(fed - ReceiveLoop::kVoiceIndexSize) +
                                     " bytes dropped"));
}

TEST_F(ReceiveLoopFraming, LogHistoryCountsOnlyAnExact32ByteRead) {
  state.g_receive_data_type_is_voice_record = eSERIAL_RX_LOG_HISTORY;
  // A short or long read is discarded whole, not kept to be completed by the next one.
  feed(31);
  feed(33);
  feed(32);
  EXPECT_EQ(handlers.units, (std::vector<std::string>{"history"}));
}

TEST_F(ReceiveLoopFraming, LogBlocksAreFramedAt4096Exactly) {
  state.g_receive_data_type_is_voice_record = eSERIAL_RX_LOG_DATA;
  feed(1000);
  feed(1000);
  feed(1000);
  feed(1096);
  EXPECT_EQ(handlers.units, (std::vector<std::string>{"block:4096"}));
  // Completing a block resets the length, so the next one starts at zero.
  EXPECT_EQ(state.g_dive_log_block_length.load(), 0);

  // 4000 + 200 passes 4096 without equalling it: never complete, and the
  // buffer does not grow with more bytes.
  feed(4000);
  feed(200);
  for (int i = 0; i < 100; ++i) feed(4096);
  EXPECT_EQ(handlers.units.size(), 1u);
  EXPECT_LE(loop.diveLogBlock().size(), 4097u);
  // A new request (length reset by its sender) starts a fresh block.
  state.g_dive_log_block_length = 0;
  // A fill other than the earlier 'x' shows that the block begins with new bytes, not leftovers.
  feed(4096, 'z');
  EXPECT_EQ(handlers.units.back(), "block:4096");
  EXPECT_EQ(loop.diveLogBlock().front(), 'z');
}

TEST_F(ReceiveLoopFraming, UnknownPayloadTypesAreDropped) {
  // The text ends in CR LF, so a type wrongly treated as a voice index would complete a unit and
  // show up here.
  for (int type : {1, 6, 99}) {
    state.g_receive_data_type_is_voice_record = type;
    feed("anything\r\n");
  }
  EXPECT_TRUE(handlers.units.empty());
}

}  // namespace
}  // namespace bx
