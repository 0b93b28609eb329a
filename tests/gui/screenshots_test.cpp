// Pictures of the window in its phases for the documentation. Not part of
// the test run (ctest leaves it out); run it by hand:
//   BX_SCREENSHOT_DIR=docs/screenshots gui_tests --gtest_filter=DocsScreenshots.*
#include <gtest/gtest.h>

#include <QAction>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QTest>

#include "gui_harness.h"
#include "translations/translations.h"

namespace bx::gui {
namespace {

QString folder() { return qEnvironmentVariable("BX_SCREENSHOT_DIR"); }

void save(QWidget& window, const char* name, QWidget* over = nullptr) {
  ASSERT_TRUE(pictureOf(window, over).save(folder() + QLatin1Char('/') + QLatin1String(name))) << name;
}

// The About box over the window, with the identity of the instrument.
void saveAbout(AppHarness& h, const char* name) {
  const size_t before = h.answerer.shown.size();
  h.answerer.whileOpen = [&](QMessageBox* box) {
    QTest::qWait(100);
    save(h.window(), name, box);
  };
  QTimer::singleShot(0, h.app().shell().aboutAction(), &QAction::trigger);
  ASSERT_TRUE(waitFor([&] { return h.answerer.shown.size() > before; }, 5000));
  h.answerer.whileOpen = nullptr;
}

TEST(DocsScreenshots, phases) {
  if (folder().isEmpty()) GTEST_SKIP() << "set BX_SCREENSHOT_DIR";
  installTranslations("en");
  {
    AppHarness idle(AppHarness::unlimited(), /*plugAfterStart=*/false);
    ASSERT_TRUE(idle.launch());
    idle.window().resize(960, 700);  // the default size, whatever the test screen
    QTest::qWait(100);
    save(idle.window(), "no-instrument.png");
  }
  {
    sim::Config config = AppHarness::unlimited();
    config.bytesPerSecond = 400'000;
    AppHarness h(config);
    ASSERT_TRUE(h.launch());
    h.window().resize(960, 700);  // the default size, whatever the test screen
    ASSERT_TRUE(h.waitConnectedIdle());
    h.selectRow("view_log_index", 0);
    h.selectRow("view_voice_index", 1);
    QTest::qWait(100);
    save(h.window(), "identified.png");
    saveAbout(h, "about-en.png");

    const size_t before = h.answerer.shown.size();  // the About box's
    h.click("button_download_voice");
    auto* progress = control<QProgressBar>(h.window(), "progressBar_cdc");
    ASSERT_TRUE(waitFor([&] { return progress->value() >= 40; }, 10000));
    save(h.window(), "voice-download.png");

    h.answerer.whileOpen = [&](QMessageBox* box) {
      QTest::qWait(100);
      save(h.window(), "voice-download-complete.png", box);
    };
    ASSERT_TRUE(waitFor([&] { return h.answerer.shown.size() > before; }, 20000));
    h.answerer.whileOpen = nullptr;
  }
  installTranslations("ja");
  {
    AppHarness h;
    ASSERT_TRUE(h.launch());
    h.window().resize(960, 700);  // the default size, whatever the test screen
    ASSERT_TRUE(h.waitConnectedIdle());
    QTest::qWait(100);
    save(h.window(), "japanese.png");
    saveAbout(h, "about-ja.png");
  }
  installTranslations("en");
}

}  // namespace
}  // namespace bx::gui
