// "Download all new" in the window: the marks of saved rows in the table
// and in the accessibility tree, the count beside the progress bar, Stop
// and the Download menu, and one summary box for the whole batch. The
// pictures of a batch for the documentation are made here too, by hand:
//   BX_SCREENSHOT_DIR=docs/screenshots gui_tests --gtest_filter=DocsScreenshotsBatch.*
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "gui_harness.h"
#include "translations/translations.h"

namespace bx::gui {
namespace {

constexpr int kClips = 3;
constexpr int kDives = 3;

// Cuts the simulator's trip down to three clips and three dives, so that a whole batch runs within
// a test's time limits and its counts are known. The rate is left to the caller, since some tests
// must catch a transfer under way.
sim::Config shortTrip(int64_t bytesPerSecond = 0) {
  sim::Config config = sim::Config::forTrip();
  config.bytesPerSecond = bytesPerSecond;
  config.clips.resize(kClips);
  // Takes the dives as numbered from 0 without gaps, so the last number is the count less one.
  // With 10 dives newest is 9, numbers up to 6 are erased, and 7, 8 and 9 stay. With three or
  // fewer nothing is erased.
  const int newest = static_cast<int>(config.dives.size()) - 1;
  std::erase_if(config.dives, [newest](const sim::Dive& d) { return d.logNumber <= newest - kDives; });
  return config;
}

// Gives null when the table has no accessible table interface, so callers check the result before
// reading from it. Column 0 holds the row's text.
QAccessibleInterface* cell(QWidget& window, const char* table, int row) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control<QTableView>(window, table));
  return face && face->tableInterface() ? face->tableInterface()->cellAt(row, 0) : nullptr;
}

// Every row has room for the mark; a saved row shows it.
bool marked(QWidget& window, const char* table, int row) {
  // Since unsaved rows carry an icon too, its mere presence says nothing. The pixel at the centre
  // of a 16 by 16 rendering decides: fully transparent means no mark.
  auto* view = control<QTableView>(window, table);
  const QIcon icon = view->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
  return icon.pixmap(16, 16).toImage().pixelColor(8, 8).alpha() != 0;
}

TEST(BatchWindow, MarksAreShownAndAnnouncedCountsShownAndOneSummaryBox) {
  // These tests have no fixture to set the language, so each sets its own before the window is
  // built.
  installTranslations("en");
  AppHarness h(shortTrip());
  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(h.waitConnectedIdle());
  ASSERT_EQ(h.rows("view_voice_index"), kClips);
  auto* all = control<QPushButton>(h.window(), "button_download_all_voice");
  ASSERT_TRUE(all->isVisible() && all->isEnabled());
  EXPECT_EQ(QAccessible::queryAccessibleInterface(all)->text(QAccessible::Name).toStdString(), "All new clips");
  EXPECT_FALSE(marked(h.window(), "view_voice_index", 0));

  // A single download keeps its box, and marks its row.
  h.selectRow("view_voice_index", 0);
  // Kept to show later that the mark changes neither the visible text nor the accessible name; a
  // saved row is announced through the description alone.
  const QString rowText = control<QTableView>(h.window(), "view_voice_index")->model()->index(0, 0).data().toString();
  h.click("button_download_voice");
  ASSERT_TRUE(waitFor([&] { return h.answerer.shown.size() == 1; }, 20000));
  ASSERT_TRUE(h.waitConnectedIdle());
  EXPECT_TRUE(marked(h.window(), "view_voice_index", 0));
  EXPECT_EQ(control<QTableView>(h.window(), "view_voice_index")->model()->index(0, 0).data().toString(), rowText);
  QAccessibleInterface* first = cell(h.window(), "view_voice_index", 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text(QAccessible::Description).toStdString(), "saved");
  EXPECT_EQ(first->text(QAccessible::Name), rowText);
  EXPECT_EQ(cell(h.window(), "view_voice_index", 1)->text(QAccessible::Description).toStdString(), "");

  // Everything new from the Download menu: the count shows while it runs.
  QAction* everything = h.window().findChild<QAction*>(QStringLiteral("menu_download_all"));
  ASSERT_NE(everything, nullptr);
  EXPECT_FALSE(everything->shortcut().isEmpty());
  std::vector<std::string> counts;
  auto* count = control<QLabel>(h.window(), "label_batch_progress");
  QTimer sampler;
  // QLabel has no signal for a changed text, so the label is polled every 5 ms and each new text
  // is kept once. A count shown for less than that can be missed, which is why only the first clip
  // and the last dive are checked below.
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    // The row shows as the batch starts; its first count comes with the
    // first item, once the link is at rest.
    if (count->isVisible() && !count->text().isEmpty() &&
        (counts.empty() || counts.back() != count->text().toStdString()))
      counts.push_back(count->text().toStdString());
  });
  sampler.start(5);
  everything->trigger();
  EXPECT_TRUE(control<QPushButton>(h.window(), "button_stop_batch")->isVisible());
  EXPECT_FALSE(control<QPushButton>(h.window(), "button_download_voice")->isEnabled());
  ASSERT_TRUE(waitFor([&] { return h.answerer.shown.size() == 2; }, 30000));
  sampler.stop();
  // Three clips less the one saved by the single download leave two: a batch counts only what is
  // new. The three dives are all still to come.
  EXPECT_EQ(counts.front(), "Clip 1 of 2");
  EXPECT_NE(std::find(counts.begin(), counts.end(), "Dive 3 of 3"), counts.end());
  const std::string summary = h.answerer.shown[1].informative;
  EXPECT_NE(summary.find("Clips: 2 saved, 0 failed."), std::string::npos) << summary;
  EXPECT_NE(summary.find("Dives: 3 saved, 0 failed."), std::string::npos) << summary;
  ASSERT_TRUE(h.waitConnectedIdle());
  // Checked again at idle, so that a box coming late, after the summary, would be counted too.
  EXPECT_EQ(h.answerer.shown.size(), 2u) << "one box for the whole batch";
  for (int row = 0; row < kClips; ++row) EXPECT_TRUE(marked(h.window(), "view_voice_index", row)) << row;
  for (int row = 0; row < kDives; ++row) EXPECT_TRUE(marked(h.window(), "view_log_index", row)) << row;
  EXPECT_FALSE(control<QPushButton>(h.window(), "button_stop_batch")->isVisible());
  EXPECT_TRUE(all->isEnabled());
}

TEST(BatchWindow, EscStopsTheBatchAfterTheClipInFlight) {
  installTranslations("en");
  AppHarness h(shortTrip(2'000'000));
  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(h.waitConnectedIdle());
  // This shortcut starts a batch of the clips alone, as the counts in the summary show.
  QTest::keyClick(&h.window(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(h.controller().batchRunning());
  // Esc must come while a clip is in flight. Pressed before the first bytes, it would test a batch
  // stopped between items instead.
  ASSERT_TRUE(waitFor([&] { return h.controller().engine().clip().bytesReceived() > 0; }, 10000));
  QTest::keyClick(&h.window(), Qt::Key_Escape);
  // The button goes dead at once, which shows that the request was taken although the clip runs on
  // to its end.
  EXPECT_FALSE(control<QPushButton>(h.window(), "button_stop_batch")->isEnabled());
  ASSERT_TRUE(waitFor([&] { return !h.answerer.shown.empty(); }, 30000));
  const std::string summary = h.answerer.shown[0].informative;
  EXPECT_NE(summary.find("Stopped after the current item."), std::string::npos) << summary;
  EXPECT_NE(summary.find("Clips: 1 saved, 0 failed."), std::string::npos) << summary;
  // The clip in flight is finished and saved, and the other two of the three are reported as left
  // out: 1 + 2 = 3.
  EXPECT_NE(summary.find("2 not downloaded."), std::string::npos) << summary;
}

// ---- pictures ---------------------------------------------------------------

void save(QWidget& window, const QString& name, QWidget* over = nullptr) {
  // With a widget in over, the picture shows it together with the window; the summary box is
  // passed this way. A failed ASSERT in this helper leaves only the helper, not the test that
  // called it.
  const QPixmap picture = pictureOf(window, over);
  ASSERT_TRUE(picture.save(qEnvironmentVariable("BX_SCREENSHOT_DIR") + QLatin1Char('/') + name)) << name.toStdString();
}

TEST(DocsScreenshotsBatch, inProgressAndSummary) {
  // An ordinary test run does not set the variable and skips the pictures, so no files are
  // written.
  if (qEnvironmentVariableIsEmpty("BX_SCREENSHOT_DIR")) GTEST_SKIP() << "set BX_SCREENSHOT_DIR";
  for (const char* language : {"en", "ja"}) {
    installTranslations(language);
    // The second clip comes half: the summary names it.
    sim::Config config = shortTrip(400'000);
    sim::CommandFault fault;
    fault.command = "vh01";
    fault.action = sim::CommandFault::Action::StallAfter;
    // Half the clip's size as the simulator computes it: a clip of 1,000,000 bytes would stall
    // after 500,000, which at 400,000 bytes a second is 1.25 seconds in.
    fault.count = sim::voiceClipSize(config.clips[1], config.ring) / 2;
    config.faults.push_back(fault);
    AppHarness h(config);
    ASSERT_TRUE(h.launch());
    h.window().resize(960, 700);  // the default size, whatever the test screen
    ASSERT_TRUE(h.waitConnectedIdle());
    h.window().findChild<QAction*>(QStringLiteral("menu_download_all"))->trigger();
    auto* progress = control<QProgressBar>(h.window(), "progressBar_cdc");
    // Waits for a bar at least 40 percent full, so that the picture shows a transfer well under
    // way and not an empty bar.
    ASSERT_TRUE(waitFor([&] { return h.controller().engine().clip().bytesReceived() > 0 && progress->value() >= 40; }, 20000));
    QTest::qWait(50);
    save(h.window(), QStringLiteral("batch-%1.png").arg(QLatin1String(language)));
    // The box can be pictured only while it is open, so this is done in the hook, which the
    // harness runs before it answers. The short wait lets the box be painted first.
    h.answerer.whileOpen = [&](QMessageBox* box) {
      QTest::qWait(100);
      save(h.window(), QStringLiteral("batch-summary-%1.png").arg(QLatin1String(language)), box);
    };
    // A long limit, because the stalled clip has to be given up before the batch can go on and sum
    // up.
    ASSERT_TRUE(waitFor([&] { return !h.answerer.shown.empty(); }, 60000));
  }
  // Leaves English installed for whatever test runs next in the same process.
  installTranslations("en");
}

}  // namespace
}  // namespace bx::gui
