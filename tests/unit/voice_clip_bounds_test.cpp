// A device that never stops streaming a clip: the count takes every byte
// without overflowing (it wrapped after 2 GiB), and the staging file keeps
// no more than one acknowledgement window past the clip, so the disk
// cannot be filled. The overshoot is still a stall that is retried.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fake_session.h"
#include "support/test_env.h"
#include "voice/voice_download.h"

namespace bx {
namespace {

TEST(VoiceClipBounds, MoreThan2GiBAreCountedWithoutOverflowAndNotKept) {
  test::TempDir dir;
  test::FakeSession session;
  SharedState& s = session.sharedState;
  s.setPaths({dir.file("voice"), dir.file("log"), dir.file("tempVoiceData.bin"), true});
  // Nine blocks from 0A0: 1175040 bytes expected.
  s.setVoiceIndex(std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{"vi", "230501_101500-0A0-0A8"}));
  s.g_serial_port_status.store(CONNECTED_IDLE);
  session.voiceRows = {{"2023/05/01 10:15 2min", 1}};
  session.voiceSelected = 0;

  VoiceDownload download(session);
  download.action_button_download_voice();
  ASSERT_EQ(session.commands, std::vector<std::string>{"vr00\r\n"});
  const int64_t expected = s.g_voice_expected_size.load();
  ASSERT_EQ(expected, 9 * 130560);

  const std::vector<uint8_t> read(1 << 20, 0x5A);
  constexpr int kReads = 2100;  // 2.05 GiB
  for (int i = 0; i < kReads; ++i) download.dataReceived(read.data(), read.size());
  EXPECT_EQ(s.g_voice_received_size.load(), int64_t{kReads} << 20);
  // The staging file never grows past the clip it is for.
  EXPECT_EQ(test::readFile(dir.file("tempVoiceData.bin")).size(), 44u + static_cast<size_t>(expected));

  // Past the clip, the first tick takes it as an overshoot and retries.
  download.timer1Call();
  EXPECT_EQ(s.g_voice_retry_count.load(), 1);
  EXPECT_EQ(session.commands.back(), "#cdcwait 5\r\n");
  EXPECT_TRUE(session.messages.empty());
}

}  // namespace
}  // namespace bx
