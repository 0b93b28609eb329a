// Clip playback through the real Qt Multimedia player into a real sound
// server: a private PulseAudio with a null sink, whose monitor is recorded
// and measured with sox. Each test needs a fresh process (Qt Multimedia
// reads PULSE_SERVER once), which ctest gives every test it discovers.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

#include "gui_harness.h"
#include "platform/localized.h"
#include "desktop/clip_player.h"
#include "desktop/playback_bar.h"
#include "translations/translations.h"
#include "sound/sound_server.h"
#include "support/test_env.h"
#include "voice/wav_writer.h"

namespace bx::gui {
namespace {

// A clip as the instrument gives it: 8 kHz, 16-bit, mono, turned into a WAV
// by the application's own writer.
std::string makeToneClip(const test::TempDir& dir, const std::string& name, double seconds, double hertz) {
  // The staging file as the receive path writes it: the header's room first.
  std::string raw(kWaveHeaderSize, '\0');
  const int samples = static_cast<int>(seconds * 8000);
  for (int i = 0; i < samples; ++i) {
    const auto value = static_cast<std::int16_t>(16000 * std::sin(2 * std::numbers::pi * hertz * i / 8000.0));
    raw.push_back(static_cast<char>(value & 0xFF));
    raw.push_back(static_cast<char>((value >> 8) & 0xFF));
  }
  const std::string rawPath = dir.file(name + ".raw");
  const std::string wavPath = dir.file(name + ".wav");
  test::writeFile(rawPath, raw);
  EXPECT_TRUE(Bin2wav8k(rawPath, wavPath));
  return wavPath;
}

void useServer(const SoundServer& server) {
  const QProcessEnvironment env = soundEnvironment(server);
  for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "PULSE_SERVER"})
    qputenv(name, env.value(QLatin1String(name)).toUtf8());
  qputenv("PULSE_SINK", SoundServer::kSink);
}

bool playedToTheEnd(ClipPlayer& player, int timeoutMs) {
  if (!waitFor([&] { return player.state() == ClipPlayer::State::Playing; }, timeoutMs)) return false;
  return waitFor([&] { return player.state() == ClipPlayer::State::Stopped; }, timeoutMs);
}

double measure(const std::string& wav) {
  std::string error;
  const double seconds = audibleSeconds(wav, &error);
  EXPECT_GE(seconds, 0) << error;
  return seconds;
}

TEST(ClipSound, a_played_clip_comes_out_of_the_sound_server_for_its_length) {
  installTranslations("en");
  SoundServer server;
  ASSERT_TRUE(server.running()) << server.failure();
  useServer(server);
  test::TempDir dir;
  const std::string clip = makeToneClip(dir, "tone", 2.0, 440);

  // The measurement itself: nothing played reads as silence.
  {
    SinkRecorder quiet(server, dir.file("quiet.wav"));
    ASSERT_TRUE(quiet.started()) << quiet.failure();
    QTest::qWait(1000);
    ASSERT_TRUE(quiet.stop()) << quiet.failure();
    EXPECT_LT(measure(dir.file("quiet.wav")), 0.05);
  }

  SinkRecorder recorder(server, dir.file("played.wav"));
  ASSERT_TRUE(recorder.started()) << recorder.failure();
  QtClipPlayer player;
  ASSERT_TRUE(player.play(clip)) << player.errorText();
  ASSERT_TRUE(playedToTheEnd(player, 10000)) << player.errorText();
  EXPECT_EQ(player.errorText(), "");
  EXPECT_NEAR(player.durationMs(), 2000, 50);
  QTest::qWait(300);  // the sink's last buffer
  ASSERT_TRUE(recorder.stop()) << recorder.failure();
  EXPECT_NEAR(measure(dir.file("played.wav")), 2.0, 0.2);
}

TEST(ClipSound, playing_another_clip_stops_the_first) {
  installTranslations("en");
  SoundServer server;
  ASSERT_TRUE(server.running()) << server.failure();
  useServer(server);
  test::TempDir dir;
  const std::string longClip = makeToneClip(dir, "long", 4.0, 440);
  const std::string shortClip = makeToneClip(dir, "short", 1.0, 660);

  SinkRecorder recorder(server, dir.file("both.wav"));
  ASSERT_TRUE(recorder.started()) << recorder.failure();
  QtClipPlayer player;
  PlaybackBar bar(player);
  bar.play(longClip, "long");
  ASSERT_TRUE(waitFor([&] { return player.positionMs() >= 500; }, 10000)) << player.errorText();
  bar.play(shortClip, "short");
  EXPECT_EQ(player.source(), shortClip);
  ASSERT_TRUE(playedToTheEnd(player, 10000)) << player.errorText();
  QTest::qWait(300);
  ASSERT_TRUE(recorder.stop()) << recorder.failure();
  // About half a second of the first, then the second: far from the 5 s
  // both would give.
  const double audible = measure(dir.file("both.wav"));
  EXPECT_GT(audible, 1.3);
  EXPECT_LT(audible, 2.2);
}

TEST(ClipSound, a_sound_server_lost_while_playing_ends_the_playback_and_says_so_at_the_next_play) {
  installTranslations("en");
  auto server = std::make_unique<SoundServer>();
  ASSERT_TRUE(server->running()) << server->failure();
  useServer(*server);
  test::TempDir dir;
  const std::string clip = makeToneClip(dir, "long", 4.0, 440);
  QtClipPlayer player;
  PlaybackBar bar(player);
  bar.play(clip, "long");
  ASSERT_TRUE(waitFor([&] { return player.positionMs() >= 500; }, 10000)) << player.errorText();

  server.reset();
  // The player would stay "playing" at a frozen position: it ends with the
  // message instead, and the bar offers Play again. (Qt's audio layer
  // spends seconds of the main thread trying to reconnect: a bound against
  // a hang, not a speed target.)
  ASSERT_TRUE(waitFor([&] { return player.state() == ClipPlayer::State::Stopped; }, 20000));
  EXPECT_EQ(player.errorText().rfind(localized("clip_play_failed"), 0), 0u) << player.errorText();
  EXPECT_TRUE(bar.findChild<QLabel*>(QStringLiteral("playback_message"))->isVisibleTo(&bar));
  auto* button = bar.findChild<QPushButton*>(QStringLiteral("button_play_clip"));
  ASSERT_TRUE(button->isEnabled());

  // Play again with the server still gone: the device list Qt keeps still
  // names its sink, but nothing is handed to an output that does not open
  // (Qt 6.4's FFmpeg backend crashes writing to one).
  button->click();
  EXPECT_EQ(player.state(), ClipPlayer::State::Stopped);
  EXPECT_EQ(player.errorText().rfind(localized("clip_play_no_audio_device"), 0), 0u) << player.errorText();
}

TEST(ClipSound, a_sound_server_started_after_a_failed_play_plays_the_next) {
  installTranslations("en");
  SoundServer server(false);
  useServer(server);
  test::TempDir dir;
  const std::string clip = makeToneClip(dir, "tone", 2.0, 440);
  QtClipPlayer player;
  PlaybackBar bar(player);
  bar.play(clip, "tone");
  EXPECT_EQ(player.state(), ClipPlayer::State::Stopped);
  EXPECT_EQ(player.errorText().rfind(localized("clip_play_no_audio_device"), 0), 0u) << player.errorText();

  // The user starts the sound server, as the message says, and presses Play.
  server.start();
  ASSERT_TRUE(server.running()) << server.failure();
  const test::TempDir out;
  SinkRecorder recorder(server, out.file("heard.wav"));
  ASSERT_TRUE(recorder.started()) << recorder.failure();
  bar.findChild<QPushButton*>(QStringLiteral("button_play_clip"))->click();
  ASSERT_TRUE(playedToTheEnd(player, 20000)) << player.errorText();
  EXPECT_EQ(player.errorText(), "");
  QTest::qWait(300);  // the sink's last buffer
  ASSERT_TRUE(recorder.stop()) << recorder.failure();
  EXPECT_NEAR(measure(out.file("heard.wav")), 2.0, 0.2);
}

TEST(ClipSound, a_sound_server_stopped_after_a_play_and_started_again_plays_the_next) {
  installTranslations("en");
  SoundServer server;
  ASSERT_TRUE(server.running()) << server.failure();
  useServer(server);
  test::TempDir dir;
  const std::string clip = makeToneClip(dir, "tone", 1.0, 440);
  QtClipPlayer player;
  PlaybackBar bar(player);
  auto* play = bar.findChild<QPushButton*>(QStringLiteral("button_play_clip"));
  const auto heardOnce = [&](const std::string& name) {
    SinkRecorder recorder(server, dir.file(name));
    if (!recorder.started()) return -1.0;
    play->click();
    if (!playedToTheEnd(player, 20000)) return -2.0;
    QTest::qWait(300);  // the sink's last buffer
    return recorder.stop() ? measure(dir.file(name)) : -3.0;
  };
  bar.play(clip, "tone");
  ASSERT_TRUE(playedToTheEnd(player, 20000)) << player.errorText();

  // The server goes between two plays (the user restarts it): Play says
  // there is no sound output, and plays again once the server is back, also
  // when pressed before Qt's audio layer has met the new server.
  server.stop();
  play->click();
  EXPECT_EQ(player.state(), ClipPlayer::State::Stopped);
  EXPECT_EQ(player.errorText().rfind(localized("clip_play_no_audio_device"), 0), 0u) << player.errorText();
  server.start();
  ASSERT_TRUE(server.running()) << server.failure();
  EXPECT_NEAR(heardOnce("again.wav"), 1.0, 0.2) << player.errorText();
  EXPECT_EQ(player.errorText(), "");
}

TEST(ClipSound, without_a_sound_server_playing_says_so_and_returns) {
  installTranslations("en");
  test::TempDir dir;
  const std::string clip = makeToneClip(dir, "tone", 1.0, 440);
  qputenv("HOME", dir.path().c_str());
  qputenv("XDG_RUNTIME_DIR", dir.path().c_str());
  qputenv("PULSE_SERVER", ("unix:" + dir.file("nobody-listens")).c_str());

  QtClipPlayer player;
  PlaybackBar bar(player);
  bar.show();
  QElapsedTimer clock;
  clock.start();
  bar.play(clip, "tone");
  // A hang would keep the loop here; a generous bound, not a speed target.
  QTest::qWait(500);
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_EQ(player.state(), ClipPlayer::State::Stopped);
  EXPECT_EQ(player.errorText().rfind(localized("clip_play_no_audio_device"), 0), 0u) << player.errorText();
  auto* message = bar.findChild<QLabel*>(QStringLiteral("playback_message"));
  EXPECT_TRUE(message->isVisible());
  EXPECT_FALSE(message->text().isEmpty());
  EXPECT_TRUE(bar.findChild<QPushButton*>(QStringLiteral("button_play_clip"))->isEnabled());
}

TEST(ClipSound, without_its_sound_module_playing_says_why_and_returns) {
  installTranslations("en");
  test::TempDir dir;
  const std::string clip = makeToneClip(dir, "tone", 1.0, 440);
  QtClipPlayer player({"libbnthvxdl-missing.so", "version", 1, "entry"});
  PlaybackBar bar(player);
  bar.show();
  bar.play(clip, "tone");
  EXPECT_EQ(player.state(), ClipPlayer::State::Stopped);
  const std::string error = player.errorText();
  EXPECT_EQ(error.rfind(localized("clip_play_failed"), 0), 0u) << error;
  EXPECT_NE(error.find("libbnthvxdl-missing.so"), std::string::npos) << error;
  EXPECT_TRUE(bar.findChild<QLabel*>(QStringLiteral("playback_message"))->isVisible());
  EXPECT_TRUE(bar.findChild<QPushButton*>(QStringLiteral("button_play_clip"))->isEnabled());
}

}  // namespace
}  // namespace bx::gui
