// Pictures of the dive pane for the documentation, in both languages. Not
// part of the test run (ctest leaves DocsScreenshots* out); run it by hand:
//   BX_SCREENSHOT_DIR=docs/screenshots gui_tests --gtest_filter=DocsScreenshotsDive.*
#include <gtest/gtest.h>

#include <QPixmap>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>

#include "fake_clip_player.h"
#include "platform/qt/dive_pane.h"
#include "platform/qt/playback_bar.h"
#include "platform/qt/translations.h"

namespace bx::gui {
namespace {

// 45 minutes at 20 s sampling: down to 18 m, a safety stop at 5 m, up.
DiveViewModel exampleDive() {
  DiveViewModel dive;
  dive.saved = true;
  dive.title = "2023-05-15 05:30 - 06:15";
  double deepest = 0, sum = 0, coldest = 99;
  for (int i = 0; i <= 135; ++i) {
    const double minute = i / 3.0;
    double depth = minute < 4 ? minute * 4.5
                   : minute < 30 ? 18.0 - 4.0 * (minute - 4) / 26 + 0.6 * std::sin(minute)
                   : minute < 38 ? 14.0 - 9.0 * (minute - 30) / 8
                   : minute < 42 ? 5.0
                                 : 5.0 * (45 - minute) / 3;
    depth = std::max(0.0, depth);
    const double temperature = 25.3 - depth * 0.2;
    const std::uint8_t warning = (i == 112 || i == 113) ? 0x01 : 0;
    dive.points.push_back({i * 20.0, depth, temperature, warning});
    deepest = std::max(deepest, depth);
    coldest = std::min(coldest, temperature);
    sum += depth;
  }
  dive.summary = {deepest, sum / double(dive.points.size()), 45, coldest, 0x01};
  dive.clips = {{6 * 60 + 40, "2023-05-15 05:36", "/clips/2023-05-15_05-36_1_voice.wav", 3},
                {21 * 60 + 10, "2023-05-15 05:51", "/clips/2023-05-15_05-51_1_voice.wav", 2},
                {39 * 60, "2023-05-15 06:09", "", 1}};
  return dive;
}

TEST(DocsScreenshotsDive, pane_with_chart_and_clips) {
  const QString folder = qEnvironmentVariable("BX_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "set BX_SCREENSHOT_DIR";
  for (const char* language : {"en", "ja"}) {
    installTranslations(language);
    FakeClipPlayer player;
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    auto* pane = new DivePane;
    auto* bar = new PlaybackBar(player);
    layout->addWidget(pane, 1);
    layout->addWidget(bar);
    pane->onPlayClip = [&](const ClipMarker& clip) { bar->play(clip.wavPath, clip.label); };
    pane->setDive(exampleDive());
    frame.resize(1000, 560);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    pane->activateClip(1);
    player.advance(4000);
    QTest::qWait(100);
    const QString name = QStringLiteral("/dive-%1.png").arg(QLatin1String(language));
    ASSERT_TRUE(frame.grab().save(folder + name)) << name.toStdString();
  }
  installTranslations("en");
}

}  // namespace
}  // namespace bx::gui
