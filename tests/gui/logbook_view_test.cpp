// The window's Logbook tab over saved files: a trip's dives and clips saved
// below the Downloads folder, the instrument unplugged, the page reached by
// its shortcut; the player is a fake behind the player seam.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "desktop/dive_pane.h"
#include "desktop/logbook_view.h"
#include "desktop/simulation.h"
#include "fake_clip_player.h"
#include "gui_harness.h"
#include "logbook/csv_writer.h"
#include "logbook/dive_csv_reader.h"
#include "logbook/dive_log_text.h"
#include "sim/content.h"
#include "translations/translations.h"

namespace bx::gui {
namespace {

namespace fs = std::filesystem;

// The trip's dives as CSVs and its clips as WAV names, as the downloads
// save them; returns the clip paths.
std::vector<std::string> saveTrip(const std::string& downloads) {
  const std::string log = downloads + "/Bnthvxdl/log", voice = downloads + "/Bnthvxdl/voice";
  fs::create_directories(log);
  fs::create_directories(voice);
  const sim::Trip trip = sim::tripContent({2026, 8, 20});
  for (const sim::Dive& dive : trip.dives) {
    const auto bytes = sim::encodeDiveBlock(dive);
    const DiveLogBlock block(bytes.begin(), bytes.end());
    EXPECT_TRUE(DiveLogCsvSave(&block, log + "/" + DiveLogCsvFileName(block)));
  }
  std::vector<std::string> clips;
  for (const sim::VoiceClip& clip : trip.clips) {
    char name[64];
    std::snprintf(name, sizeof name, "%04d-%02d-%02d_%02d-%02d_1_voice.wav", clip.date.year, clip.date.month,
                  clip.date.day, clip.hour, clip.minute);
    clips.push_back(voice + "/" + name);
    std::ofstream(clips.back()) << "RIFF";
  }
  return clips;
}

class LogbookPage : public ::testing::Test {
 protected:
  DiveViewController::Options viewOptions() {
    DiveViewController::Options options;
    auto fake = std::make_unique<FakeClipPlayer>();
    player = fake.get();
    options.player = std::move(fake);
    return options;
  }
  void SetUp() override {
    ASSERT_TRUE(h.launch());
    ASSERT_TRUE(h.waitConnectedIdle());
  }
  LogbookView& page() { return h.app().logbook(); }

  const bool english_ = (installTranslations("en"), true);
  FakeClipPlayer* player = nullptr;
  AppHarness h{AppHarness::unlimited(), true, {}, viewOptions()};
};

TEST_F(LogbookPage, lists_every_saved_file_without_the_instrument_with_totals_chart_and_playback) {
  const std::vector<std::string> clips = saveTrip(h.downloads());
  std::ofstream(h.downloads() + "/Bnthvxdl/log/2026-01-01_09-00_30_profile.csv") << "edited by hand\n";
  h.app().shell().unplugAction()->trigger();
  ASSERT_TRUE(waitFor([&] { return !h.app().simulation()->plugged(); }));

  // Ctrl+2 shows the page, which reads the folders anew.
  auto* tabs = control<QStackedWidget>(h.window(), "window_tabs");
  ASSERT_NE(tabs, nullptr);
  h.window().activateWindow();
  QTest::keyClick(&h.window(), Qt::Key_2, Qt::ControlModifier);
  ASSERT_TRUE(tabs->currentWidget()->isAncestorOf(&page()));
  ASSERT_TRUE(page().isVisible());
  ASSERT_TRUE(waitFor([&] { return page().loaded(); }));

  // The totals, summed here from the files themselves.
  int dives = 0, longest = 0, deepest = 0;
  int64_t minutes = 0;
  for (const auto& entry : fs::directory_iterator(h.downloads() + "/Bnthvxdl/log")) {
    const DiveCsvRead read = ReadDiveCsvFile(entry.path().string());
    if (!read.ok()) continue;
    ++dives;
    minutes += read.dive.diveTimeMinutes;
    longest = std::max(longest, read.dive.diveTimeMinutes);
    deepest = std::max(deepest, read.dive.maxDepthCm);
  }
  ASSERT_EQ(dives, 40);
  char hours[16], depth[16];
  std::snprintf(hours, sizeof hours, "%.1f", static_cast<double>((minutes + 3) / 6) / 10);
  std::snprintf(depth, sizeof depth, "%d.%02d", deepest / 100, deepest % 100);
  EXPECT_EQ(page().totals()->text().toStdString(), "Dives: 40   Hours under water: " + std::string(hours) +
                                                       "   Deepest: " + depth + " m   Longest: " +
                                                       std::to_string(longest) + " min   Clips: 25");

  // Every file is a row: 41 dive rows (the edited file says so) and every
  // clip, 18 under their dives and 7 in the group of no dive.
  QTreeWidget* list = page().list();
  EXPECT_EQ(list->accessibleName(), "Saved dives and clips");
  ASSERT_EQ(list->topLevelItemCount(), 42);
  int underDives = 0;
  std::string previous = "9999";
  for (int i = 0; i < 40; ++i) {
    QTreeWidgetItem* dive = list->topLevelItem(i);
    const std::string stamp = (dive->text(0) + " " + dive->text(1)).toStdString();
    EXPECT_LE(stamp, previous) << "newest first";
    previous = stamp;
    EXPECT_TRUE(dive->text(2).endsWith(" min")) << stamp;
    EXPECT_TRUE(dive->text(3).endsWith(" m")) << stamp;
    underDives += dive->childCount();
  }
  EXPECT_EQ(underDives, 18);
  EXPECT_EQ(list->topLevelItem(40)->text(0), "2026-01-01_09-00_30_profile.csv");
  EXPECT_EQ(list->topLevelItem(40)->text(1), "cannot be read");
  EXPECT_EQ(list->topLevelItem(41)->text(0), "Clips of no dive");
  EXPECT_EQ(list->topLevelItem(41)->childCount(), 7);

  // A dive with a clip: its chart, its marker, and the marker plays the clip.
  QTreeWidgetItem* withClip = nullptr;
  for (int i = 0; i < 40 && !withClip; ++i) withClip = list->topLevelItem(i)->childCount() ? list->topLevelItem(i) : nullptr;
  ASSERT_NE(withClip, nullptr);
  list->setCurrentItem(withClip);
  const DiveViewModel& shown = page().pane().dive();
  EXPECT_TRUE(shown.saved);
  EXPECT_GT(shown.points.size(), 10u);
  ASSERT_EQ(shown.clips.size(), static_cast<size_t>(withClip->childCount()));
  ASSERT_TRUE(shown.clips[0].saved());
  EXPECT_TRUE(control<QPushButton>(h.window(), "logbook_export_dive")->isEnabled());
  page().pane().activateClip(0);
  ASSERT_FALSE(player->played.empty());
  EXPECT_EQ(player->played.back(), shown.clips[0].wavPath);

  // A clip row plays from the page's own Play button.
  QTreeWidgetItem* loose = list->topLevelItem(41)->child(0);
  list->setCurrentItem(loose);
  EXPECT_EQ(player->state(), ClipPlayer::State::Stopped);  // another clip: the marker's stops
  EXPECT_FALSE(control<QPushButton>(h.window(), "logbook_export_dive")->isEnabled());
  auto* play = control<QPushButton>(h.window(), "logbook_button_play_clip");
  ASSERT_NE(play, nullptr);
  QTest::mouseClick(play, Qt::LeftButton);
  EXPECT_EQ(fs::path(player->played.back()).filename().string(), loose->toolTip(0).toStdString());
  EXPECT_EQ(player->state(), ClipPlayer::State::Playing);

  // Ctrl+1: back to the instrument's page.
  QTest::keyClick(&h.window(), Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(tabs->currentIndex(), 0);
}

// Pictures of the page for the documentation; run by hand:
//   BX_SCREENSHOT_DIR=docs/screenshots gui_tests --gtest_filter=DocsScreenshotsLogbook.*
TEST(DocsScreenshotsLogbook, the_logbook_page_with_a_dive_and_its_clips) {
  const QString folder = qEnvironmentVariable("BX_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "set BX_SCREENSHOT_DIR";
  for (const char* language : {"en", "ja"}) {
    installTranslations(language);
    DiveViewController::Options options;
    options.player = std::make_unique<FakeClipPlayer>();
    AppHarness h(AppHarness::unlimited(), true, {}, std::move(options));
    ASSERT_TRUE(h.launch());
    ASSERT_TRUE(h.waitConnectedIdle());
    saveTrip(h.downloads());
    h.window().resize(1100, 720);
    control<QStackedWidget>(h.window(), "window_tabs")->setCurrentWidget(&h.app().logbook());
    ASSERT_TRUE(waitFor([&] { return h.app().logbook().loaded(); }));
    QTreeWidget* list = h.app().logbook().list();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      if (list->topLevelItem(i)->childCount() > 0) {
        list->setCurrentItem(list->topLevelItem(i));
        break;
      }
    }
    QTest::qWait(150);
    const QString name = QStringLiteral("logbook-%1.png").arg(QLatin1String(language));
    ASSERT_TRUE(pictureOf(h.window()).save(folder + QLatin1Char('/') + name)) << name.toStdString();
  }
  installTranslations("en");
}

}  // namespace
}  // namespace bx::gui
