// Pictures of the dive view for the documentation: the window with a dive
// of the simulator's trip, its chart and clip markers, in both languages,
// and the message of a logbook export. Not part of the test run (ctest
// leaves DocsScreenshots* out); run it by hand:
//   BX_SCREENSHOT_DIR=docs/screenshots gui_tests --gtest_filter=DocsScreenshotsDive.*
#include <gtest/gtest.h>

#include <QAction>
#include <QChartView>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QXYSeries>
#include <filesystem>
#include <fstream>

#include "fake_clip_player.h"
#include "gui_harness.h"
#include "desktop/dive_pane.h"
#include "translations/translations.h"

namespace bx::gui {
namespace {

QString folder() { return qEnvironmentVariable("BX_SCREENSHOT_DIR"); }

void save(QWidget& window, const char* name, QWidget* over = nullptr) {
  ASSERT_TRUE(pictureOf(window, over).save(folder() + QLatin1Char('/') + QLatin1String(name))) << name;
}

sim::Config trip() {
  sim::Config config = sim::Config::forTrip();
  config.bytesPerSecond = 0;
  return config;
}

// The dive of the trip with a clip, downloaded with its clip, the clip
// playing from its marker.
void showDiveWithClip(AppHarness& h, FakeClipPlayer& player) {
  // Dives are downloaded until one has a clip: a few dives for the export.
  DivePane& pane = h.app().diveView().pane();
  for (int row = 1; row < h.rows("view_log_index") && pane.dive().clips.empty(); ++row) {
    h.selectRow("view_log_index", row);
    h.click("button_download_log");
    ASSERT_TRUE(waitFor([&] { return pane.dive().saved && h.waitConnectedIdle(100); }));
  }
  ASSERT_FALSE(pane.dive().clips.empty());
  pane.activateClip(0);  // not saved: the offer, answered with Download
  ASSERT_TRUE(waitFor([&] { return pane.dive().clips.at(0).saved() && h.waitConnectedIdle(100); }, 20000));
  player.duration = 2 * 60 * 1000;
  pane.activateClip(0);
  player.advance(37 * 1000);
  QTest::qWait(150);
}

TEST(DocsScreenshotsDive, window_with_a_dive_its_chart_and_clips) {
  if (folder().isEmpty()) GTEST_SKIP() << "set BX_SCREENSHOT_DIR";
  for (const char* language : {"en", "ja"}) {
    installTranslations(language);
    FakeClipPlayer* player = nullptr;
    DiveViewController::Options options;
    auto fake = std::make_unique<FakeClipPlayer>();
    player = fake.get();
    options.player = std::move(fake);
    // The export goes below a home of its own, so that the message shows
    // the path a user sees ("~/Downloads/..."), not a scratch folder.
    test::TempDir home;
    const QByteArray realHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(home.path()));
    const std::string exportFolder = home.path() + "/Downloads/Bnthvxdl";
    std::filesystem::create_directories(exportFolder);
    options.askExportPath = [&exportFolder](const std::string&) { return exportFolder + "/logbook.uddf"; };
    AppHarness h(trip(), true, {}, std::move(options));
    ASSERT_TRUE(h.launch());
    h.window().resize(960, 700);  // the default size, whatever the test screen
    ASSERT_TRUE(h.waitConnectedIdle());
    showDiveWithClip(h, *player);
    const std::string dive = std::string("dive-") + language + ".png";
    save(h.window(), dive.c_str());

    if (std::string(language) == "en") {
      // A file edited by hand is named in the message.
      std::ofstream(h.downloads() + "/Bnthvxdl/log/2026-11-02_10-15_41_profile.csv") << "Date,2026-11-02\n";
      const size_t before = h.answerer.shown.size();
      h.answerer.whileOpen = [&](QMessageBox* box) {
        if (box->objectName() != QLatin1String("exportMessage")) return;
        QTest::qWait(100);
        save(h.window(), "export-en.png", box);
      };
      QTimer::singleShot(0, h.app().diveView().exportLogbookAction(), &QAction::trigger);
      ASSERT_TRUE(waitFor([&] { return h.answerer.shown.size() > before; }, 5000));
      h.answerer.whileOpen = nullptr;
    }
    qputenv("HOME", realHome);
  }
  installTranslations("en");
}

}  // namespace
}  // namespace bx::gui
