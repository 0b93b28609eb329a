// A device that never stops streaming a clip: the count takes every byte
// without overflowing (it wrapped after 2 GiB), and the staging file keeps
// nothing past the clip, so the disk cannot be filled. The overshoot is
// still a stall.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_env.h"
#include "voice/clip_transfer.h"

namespace bx {
namespace {

TEST(VoiceClipBounds, MoreThan2GiBAreCountedWithoutOverflowAndNotKept) {
  test::TempDir dir;
  std::vector<std::string> commands;
  ClipTransfer clip([&](std::string_view command) { return commands.emplace_back(command), true; },
                    [](std::function<void()> task) { task(); });
  ClipRequest request;
  request.position = 1;
  // Nine blocks from 0A0: 1175040 bytes expected.
  request.entry = "230501_101500-0A0-0A8";
  request.stagingPath = dir.file("tempVoiceData.bin");
  request.wavPath = dir.file("clip.wav");
  ASSERT_EQ(clip.start(request).kind, ClipTransfer::Started::Sent);
  ASSERT_EQ(commands, std::vector<std::string>{"vr00\r\n"});
  const int64_t expected = clip.bytesExpected();
  ASSERT_EQ(expected, 9 * 130560);

  const std::vector<uint8_t> read(1 << 20, 0x5A);
  constexpr int kReads = 2100;  // 2.05 GiB
  for (int i = 0; i < kReads; ++i) clip.receive(read.data(), read.size());
  EXPECT_EQ(clip.bytesReceived(), int64_t{kReads} << 20);
  // The staging file never grows past the clip it is for.
  EXPECT_EQ(test::readFile(dir.file("tempVoiceData.bin")).size(), 44u + static_cast<size_t>(expected));

  // Past the clip, the first tick takes it as a stall.
  EXPECT_EQ(clip.watch().kind, ClipTransfer::Watch::Stalled);
  clip.CloseVoiceBinary();
}

// The retries and the wait level: two retries per clip, the level one up
// per retry (at most the last), one down after a clip saved without one.
TEST(ClipRetries, TwoPerClipWithTheWaitLevelRaisedAndLoweredAgain) {
  ClipTransfer clip([](std::string_view) { return true; }, [](std::function<void()> task) { task(); });
  EXPECT_EQ(clip.waitLevel(), 0);
  EXPECT_EQ(clip.beginRetry(), 1);
  EXPECT_EQ(clip.waitLevel(), 5);
  EXPECT_EQ(clip.beginRetry(), 2);
  EXPECT_EQ(clip.waitLevel(), 8);
  clip.clipEnded();
  EXPECT_EQ(clip.retries(), 0);
  EXPECT_TRUE(clip.lowerWaitLevel());
  EXPECT_EQ(clip.waitLevel(), 5);
  clip.setWaitLevelIndex(9);
  EXPECT_EQ(clip.waitLevel(), 15);
  EXPECT_EQ(ClipTransfer::waitLevelReplied("cdcwait = 8\r\n"), std::optional<int>(8));
  EXPECT_EQ(ClipTransfer::waitLevelReplied("cdcwait=8\r\n"), std::nullopt);
  EXPECT_EQ(ClipTransfer::waitLevelReplied("OK\r\n"), std::nullopt);
}

}  // namespace
}  // namespace bx
