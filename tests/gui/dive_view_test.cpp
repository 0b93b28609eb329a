// The dive view in the whole application: the simulator holds a week's
// dive trip, the window downloads through its own buttons, and the player
// is a fake behind the player seam.
#include <gtest/gtest.h>

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QXYSeries>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "logbook/dive_csv_reader.h"
#include "fake_clip_player.h"
#include "gui_harness.h"
#include "desktop/dive_pane.h"
#include "translations/translations.h"
#include "support/uddf_schema.h"

namespace bx::gui {
namespace {

namespace fs = std::filesystem;

// Minutes since 1970 of a list row "yyyy/MM/dd HH:mm <N>min", and N.
struct RowTime {
  int64_t at = -1;
  int minutes = 0;
};
RowTime rowTime(const std::string& row) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, n = 0;
  if (std::sscanf(row.c_str(), "%d/%d/%d %d:%d %dmin", &y, &mo, &d, &h, &mi, &n) != 6) return {};
  const auto at = WallClockMinutes({y, mo, d, h, mi});
  return at ? RowTime{*at, n} : RowTime{};
}

QXYSeries* series(QWidget& window, const char* name) {
  auto* view = window.findChild<QChartView*>(QStringLiteral("dive_chart"));
  for (QAbstractSeries* s : view->chart()->series())
    if (s->objectName() == QLatin1String(name)) return qobject_cast<QXYSeries*>(s);
  return nullptr;
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class DiveView : public ::testing::Test {
 protected:
  static sim::Config trip() {
    sim::Config config = sim::Config::forTrip();
    config.bytesPerSecond = 0;
    return config;
  }
  DiveViewController::Options viewOptions() {
    DiveViewController::Options options;
    auto fake = std::make_unique<FakeClipPlayer>();
    player = fake.get();
    options.player = std::move(fake);
    options.askExportPath = [this](const std::string& suggested) {
      suggestions.push_back(suggested);
      return exportTo;
    };
    return options;
  }

  void SetUp() override {
    ASSERT_TRUE(h.launch());
    ASSERT_TRUE(h.waitConnectedIdle());
  }

  std::string row(TableId table, int r) { return h.controller().rowText(table, r); }
  std::string logFolder() { return h.downloads() + "/Bnthvxdl/log"; }
  std::string voiceFolder() { return h.downloads() + "/Bnthvxdl/voice"; }

  // The first dive with a clip, and the clips' voice rows; the
  // trip's clips start two minutes or more inside a dive or ten outside.
  int diveWithClips(std::vector<int>& voiceRows) {
    for (int l = 0; l < h.rows("view_log_index"); ++l) {
      const RowTime dive = rowTime(row(TableId::Log, l));
      voiceRows.clear();
      for (int v = 0; v < h.rows("view_voice_index"); ++v) {
        const RowTime clip = rowTime(row(TableId::Voice, v));
        if (clip.at >= dive.at && clip.at <= dive.at + dive.minutes) voiceRows.push_back(v);
      }
      if (!voiceRows.empty()) return l;
    }
    return -1;
  }

  // Selects the dive and downloads it with the pane's own button.
  bool downloadDiveFromPane(int logRow) {
    h.selectRow("view_log_index", logRow);
    auto* area = control<QStackedWidget>(h.window(), "dive_area");
    auto* download = control<QPushButton>(h.window(), "button_download_dive");
    if (area->currentWidget() != &h.app().diveView().pane() || !download->isVisible()) return false;
    QTest::mouseClick(download, Qt::LeftButton);
    return waitFor([&] { return series(h.window(), "series_depth")->count() > 0 && h.waitConnectedIdle(100); });
  }

  // Before the window is made: its texts are looked up as it is built.
  const bool english_ = (installTranslations("en"), true);
  FakeClipPlayer* player = nullptr;
  std::vector<std::string> suggestions;
  std::string exportTo;
  test::TempDir out;
  AppHarness h{trip(), true, {}, viewOptions()};
};

TEST_F(DiveView, a_dive_downloaded_from_its_pane_shows_the_files_profile_and_its_clips_where_they_were_recorded) {
  std::vector<int> clipRows;
  const int logRow = diveWithClips(clipRows);
  ASSERT_GE(logRow, 0);
  ASSERT_TRUE(downloadDiveFromPane(logRow));

  const std::vector<std::string> saved = filesIn(logFolder());
  ASSERT_EQ(saved.size(), 1u);
  const DiveCsvRead csv = ReadDiveCsvFile(logFolder() + "/" + saved[0]);
  ASSERT_TRUE(csv.ok()) << csv.error;
  QList<QPointF> expected;
  for (const auto& r : csv.dive.profile) expected.append({r.timeSeconds / 60.0, r.depthCm / 100.0});
  EXPECT_EQ(series(h.window(), "series_depth")->points(), expected);

  // Each clip at its minute from the entry, none saved yet.
  const RowTime entry = rowTime(row(TableId::Log, logRow));
  std::vector<double> offsets, expectedOffsets;
  for (const QPointF& p : series(h.window(), "series_clips")->points()) offsets.push_back(p.x());
  for (int v : clipRows) expectedOffsets.push_back(double(rowTime(row(TableId::Voice, v)).at - entry.at));
  EXPECT_EQ(offsets, expectedOffsets);

  // Their voice rows name the dive; other rows name none.
  auto* voice = control<QTableView>(h.window(), "view_voice_index");
  const std::string named = "Recorded during the dive of " + row(TableId::Log, logRow);
  for (int v = 0; v < h.rows("view_voice_index"); ++v) {
    const QModelIndex index = voice->model()->index(v, 0);
    const std::string description = index.data(Qt::AccessibleDescriptionRole).toString().toStdString();
    if (std::find(clipRows.begin(), clipRows.end(), v) != clipRows.end()) {
      EXPECT_EQ(description, named) << v;
      EXPECT_NE(index.data(Qt::ToolTipRole).toString().toStdString().find(row(TableId::Log, logRow)), std::string::npos);
    } else if (!description.empty()) {
      EXPECT_EQ(description.rfind("Recorded during the dive of ", 0), 0u) << description;  // another dive
      EXPECT_EQ(description.find(row(TableId::Log, logRow)), std::string::npos) << v;
    }
  }
}

TEST_F(DiveView, a_marker_offers_the_download_of_its_clip_then_plays_it_from_the_chart) {
  std::vector<int> clipRows;
  const int logRow = diveWithClips(clipRows);
  ASSERT_GE(logRow, 0);
  ASSERT_TRUE(downloadDiveFromPane(logRow));

  // Not saved: the offer, answered with Download, downloads its voice row.
  const size_t before = h.answerer.shown.size();
  QTest::mouseClick(control<QPushButton>(h.window(), "button_clip_0"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return filesIn(voiceFolder()).size() == 1 && h.waitConnectedIdle(100); }, 20000));
  ASSERT_GT(h.answerer.shown.size(), before);
  EXPECT_EQ(h.answerer.shown[before].informative, row(TableId::Voice, clipRows[0]));
  EXPECT_EQ(h.controller().selectedRow(TableId::Voice), clipRows[0]);
  EXPECT_TRUE(player->played.empty());
  const std::string wav = voiceFolder() + "/" + filesIn(voiceFolder())[0];

  // Saved now: the marker in the chart, clicked where it is drawn, plays it.
  ASSERT_TRUE(waitFor([&] { return h.app().diveView().pane().dive().clips.at(0).saved(); }));
  auto* view = h.window().findChild<QChartView*>(QStringLiteral("dive_chart"));
  auto* clips = series(h.window(), "series_clips");
  const QPointF inChart = view->chart()->mapToPosition(clips->at(0), clips);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(view->chart()->mapToScene(inChart)));
  EXPECT_EQ(player->played, std::vector<std::string>{wav});
  EXPECT_EQ(player->state(), ClipPlayer::State::Playing);
  EXPECT_EQ(h.controller().selectedRow(TableId::Voice), clipRows[0]);
  EXPECT_EQ(control<QPushButton>(h.window(), "button_play_clip")->text(), "Stop");

  // Another clip's row, not saved: nothing to play, and the first stops.
  h.selectRow("view_voice_index", clipRows[0] == 0 ? 1 : 0);
  EXPECT_EQ(player->state(), ClipPlayer::State::Stopped);
  EXPECT_FALSE(control<QPushButton>(h.window(), "button_play_clip")->isEnabled());
}

TEST_F(DiveView, export_from_the_file_menu_writes_a_valid_logbook_and_says_what_went_in) {
  std::vector<int> clipRows;
  const int logRow = diveWithClips(clipRows);
  ASSERT_GE(logRow, 0);
  ASSERT_TRUE(downloadDiveFromPane(logRow));
  // A file the user broke is named, not fatal.
  std::ofstream(logFolder() + "/2023-01-01_09-00_30_profile.csv") << "not a dive\n";

  exportTo = out.file("logbook.uddf");
  const size_t before = h.answerer.shown.size();
  QAction* action = h.app().diveView().exportLogbookAction();
  ASSERT_NE(action, nullptr);
  // In the File menu, before Quit.
  QMenu* file = nullptr;
  for (QObject* o : action->associatedObjects()) file = file ? file : qobject_cast<QMenu*>(o);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->title(), "&File");
  const QList<QAction*> entries = file->actions();
  EXPECT_LT(entries.indexOf(action), entries.indexOf(h.app().shell().quitAction()));
  EXPECT_EQ(action->text(), "&Export logbook…");
  action->trigger();
  ASSERT_EQ(suggestions, std::vector<std::string>{h.downloads() + "/Bnthvxdl/logbook.uddf"});
  // It runs off the main thread: the message comes when it is done.
  ASSERT_TRUE(waitFor([&] { return h.answerer.shown.size() == before + 1; }));
  EXPECT_EQ(test::uddfSchemaErrors(BX_UDDF_SCHEMA, exportTo), "");
  const std::string& said = h.answerer.shown[before].informative;
  EXPECT_NE(said.find("Dives: 1\nClips: 0"), std::string::npos) << said;
  EXPECT_NE(said.find("2023-01-01_09-00_30_profile.csv"), std::string::npos) << said;
  EXPECT_EQ(filesIn(out.path()), std::vector<std::string>{"logbook.uddf"});  // renamed into place

  // The selected dive alone, beside the logbook by its own name.
  ASSERT_TRUE(h.app().diveView().exportDiveAction()->isEnabled());
  exportTo = out.file("one.uddf");
  h.app().diveView().exportDiveAction()->trigger();
  ASSERT_EQ(suggestions.size(), 2u);
  EXPECT_EQ(fs::path(suggestions[1]).extension(), ".uddf");
  ASSERT_TRUE(waitFor([&] { return h.answerer.shown.size() == before + 2; }));
  EXPECT_EQ(test::uddfSchemaErrors(BX_UDDF_SCHEMA, exportTo), "");
  EXPECT_NE(h.answerer.shown[before + 1].informative.find("Dives: 1\n"), std::string::npos);

  // Cancelled in the dialog: nothing written, nothing said.
  exportTo.clear();
  action->trigger();
  EXPECT_EQ(h.answerer.shown.size(), before + 2);
}

}  // namespace
}  // namespace bx::gui
