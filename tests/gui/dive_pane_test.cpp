// The dive pane on the offscreen platform: what its chart holds, where the
// clip markers sit, and what a click on one does.
#include <gtest/gtest.h>

#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QSet>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QValueAxis>
#include <QXYSeries>
#include <cmath>

#include "fake_clip_player.h"
#include "gui_harness.h"
#include "platform/localized.h"
#include "desktop/dive_pane.h"
#include "desktop/playback_bar.h"
#include "desktop/ui_text.h"
#include "translations/translations.h"

namespace bx::gui {
namespace {

// The dive shared by most tests below. Its records agree with its summary, deepest 18.34 m and
// coldest 21.5 °C, so the labels and the axis limits can be checked against the same numbers.
DiveViewModel sampleDive() {
  DiveViewModel dive;
  dive.saved = true;
  dive.title = "2023-05-15 05:30";
  // In order: greatest depth, average depth, minutes, lowest temperature and warning bits. 0x05
  // sets two bits, and the chart test expects exactly two warning texts for it.
  dive.summary = {18.34, 10.21, 3, 21.5, 0x05};
  // 20 s sampling; flags: SLOW|DALM, bit 6 alone (reports nothing), OUT.
  dive.points = {{0, 0.0, 25.3, 0x00},   {20, 1.5, 24.0, 0x21}, {40, 6.0, 23.1, 0x40},
                 {60, 12.25, 22.0, 0x80}, {80, 18.34, 21.5, 0}, {100, 9.0, 22.4, 0},
                 {120, 4.0, 23.0, 0},     {140, 0.5, 23.5, 0}};
  // The two clips differ in their path. The empty one counts as not saved, so activating it must
  // reach onDownloadClip instead of onPlayClip; the last value is the voice row handed on with it.
  dive.clips = {{30, "2023-05-15 05:30 voice", "/downloads/voice/2023-05-15_05-30_1_voice.wav", 0},
                {110, "2023-05-15 05:31 voice", "", 1}};
  return dive;
}

// Finds a series by object name, null if there is none or it is no XY series. The view is used
// unchecked, so call this only on a pane whose chart was loaded.
QXYSeries* series(DivePane& pane, const char* name) {
  auto* view = pane.findChild<QChartView*>(QStringLiteral("dive_chart"));
  for (QAbstractSeries* s : view->chart()->series())
    if (s->objectName() == QLatin1String(name)) return qobject_cast<QXYSeries*>(s);
  return nullptr;
}

// Goes through the series rather than the chart, because depth and temperature each have a
// vertical axis of their own.
QValueAxis* verticalAxis(QXYSeries* s) {
  for (QAbstractAxis* axis : s->attachedAxes())
    if (axis->orientation() == Qt::Vertical) return qobject_cast<QValueAxis*>(axis);
  return nullptr;
}

// points() returns a list by value, so it is kept in a local: both iterators must come from the
// same list.
std::vector<QPointF> points(QXYSeries* s) {
  const QList<QPointF> list = s->points();
  return {list.begin(), list.end()};
}

std::string labelText(QWidget& pane, const char* name) {
  return pane.findChild<QLabel*>(QLatin1String(name))->text().toStdString();
}

class DivePaneTest : public ::testing::Test {
 protected:
  // The installed language outlives a test. Those that loop over languages end in Japanese, so
  // English is put back on both sides of each test.
  void SetUp() override { installTranslations("en"); }
  void TearDown() override { installTranslations("en"); }
};

TEST_F(DivePaneTest, a_chart_that_cannot_be_loaded_says_why_and_leaves_the_summary_and_clips) {
  // No library of this name exists, so loading the chart fails and the pane has to manage without
  // it.
  DivePane pane(nullptr, {"libbnthvxdl-missing.so", "version", 1, "entry"});
  const DiveViewModel dive = sampleDive();
  pane.setDive(dive);
  EXPECT_EQ(pane.findChild<QChartView*>(), nullptr);
  const std::string missing = labelText(pane, "dive_chart_missing");
  // rfind from position 0 tests for a prefix. Filling the placeholder with nothing leaves the
  // fixed lead of the message; the reason, with the library's name, may follow it.
  EXPECT_EQ(missing.rfind(uiText("dive_chart_missing").arg(QString()).toStdString(), 0), 0u) << missing;
  EXPECT_NE(missing.find("libbnthvxdl-missing.so"), std::string::npos) << missing;
  EXPECT_EQ(labelText(pane, "dive_max_depth"), "18.34 m");
  EXPECT_EQ(pane.findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^button_clip_"))).size(),
            qsizetype(dive.clips.size()));
  // Another dive draws nothing more and says it once.
  pane.setDive(dive);
  EXPECT_EQ(pane.findChildren<QLabel*>(QStringLiteral("dive_chart_missing")).size(), 1);
}

TEST_F(DivePaneTest, chart_holds_the_profile_with_depth_downward_and_marks_only_reported_warnings) {
  DivePane pane;
  const DiveViewModel dive = sampleDive();
  pane.setDive(dive);

  std::vector<QPointF> depth, temperature;
  // The chart's x values are minutes, so the record at 20 s sits at 0.33 and the one at 60 s at 1.
  for (const auto& p : dive.points) {
    depth.emplace_back(p.seconds / 60, p.depthM);
    temperature.emplace_back(p.seconds / 60, p.temperatureC);
  }
  EXPECT_EQ(points(series(pane, "series_depth")), depth);
  EXPECT_EQ(points(series(pane, "series_temperature")), temperature);
  // Records 1 and 3; record 2 has only bit 6, which is no warning.
  EXPECT_EQ(points(series(pane, "series_warnings")), (std::vector<QPointF>{{20.0 / 60, 1.5}, {1.0, 12.25}}));

  QValueAxis* depthAxis = verticalAxis(series(pane, "series_depth"));
  QValueAxis* temperatureAxis = verticalAxis(series(pane, "series_temperature"));
  ASSERT_TRUE(depthAxis && temperatureAxis);
  // On one shared axis the depths and the temperatures would squeeze each other's scale, and
  // reversing it for depth would turn the temperature upside down.
  EXPECT_NE(depthAxis, temperatureAxis);
  EXPECT_TRUE(depthAxis->isReverse());
  EXPECT_EQ(depthAxis->alignment(), Qt::AlignLeft);
  EXPECT_EQ(temperatureAxis->alignment(), Qt::AlignRight);
  // Limits are checked as bounds, not as exact values, so the axes may round outward to whole
  // ticks.
  EXPECT_LE(depthAxis->min(), 0.0);
  EXPECT_GE(depthAxis->max(), 18.34);
  EXPECT_LE(temperatureAxis->min(), 21.5);
  EXPECT_GE(temperatureAxis->max(), 25.3);

  EXPECT_EQ(labelText(pane, "dive_max_depth"), "18.34 m");
  EXPECT_EQ(labelText(pane, "dive_average_depth"), "10.21 m");
  EXPECT_EQ(labelText(pane, "dive_time"), "3 min");
  EXPECT_EQ(labelText(pane, "dive_lowest_temperature"), "21.5 °C");
  EXPECT_EQ(labelText(pane, "dive_warnings"), "Ascent too fast, Above the decompression stop depth");

  // A second dive replaces everything of the first; a record that is no
  // number (an edited file) is left out rather than spoiling the axes.
  DiveViewModel calm = dive;
  // Keeps records 0 to 2. Record 2 then loses its depth and record 1 its warning, which leaves two
  // points on the depth line and no warning mark.
  calm.points.resize(3);
  calm.points[2].depthM = std::nan("");
  calm.points[1].warning = 0;
  calm.clips.clear();
  // Bit 6 alone again, now in the summary: it must read as "None", just as it gets no mark in the
  // chart.
  calm.summary.warning = 0x40;
  pane.setDive(calm);
  EXPECT_EQ(series(pane, "series_depth")->count(), 2);
  EXPECT_TRUE(std::isfinite(verticalAxis(series(pane, "series_depth"))->max()));
  EXPECT_EQ(series(pane, "series_warnings")->count(), 0);
  EXPECT_EQ(series(pane, "series_clips")->count(), 0);
  EXPECT_EQ(labelText(pane, "dive_warnings"), "None");
  // Looked up with no event processing since setDive, so the old buttons must already be gone from
  // the pane when setDive returns.
  EXPECT_EQ(pane.findChild<QPushButton*>(QStringLiteral("button_clip_0")), nullptr);
}

TEST_F(DivePaneTest, clip_markers_sit_at_their_offsets_and_play_through_the_seam) {
  DivePane pane;
  FakeClipPlayer player;
  // The bar works on this very player, not on a copy, so the test can read from the fake what the
  // bar asked of it.
  PlaybackBar bar(player);
  std::vector<ClipMarker> offered;
  // The pane plays nothing itself: it hands the marker to a callback, and here the bar does the
  // playing.
  pane.onPlayClip = [&](const ClipMarker& clip) { bar.play(clip.wavPath, clip.label); };
  pane.onDownloadClip = [&](const ClipMarker& clip) { offered.push_back(clip); };
  const DiveViewModel dive = sampleDive();
  pane.setDive(dive);
  pane.resize(pane.sizeHint() * 1.5);
  pane.show();
  // The chart must be laid out before positions are mapped, or the click further down would miss
  // the dot.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));

  // 30 s lies halfway between 1.5 m and 6 m; 110 s between 9 m and 4 m.
  QXYSeries* clips = series(pane, "series_clips");
  // Depths are interpolated: (1.5 + 6) / 2 = 3.75 and (9 + 4) / 2 = 6.5. The times are in minutes,
  // 30 s being 0.5.
  EXPECT_EQ(points(clips), (std::vector<QPointF>{{0.5, 3.75}, {110.0 / 60, 6.5}}));

  // The marker in the chart, clicked where it is drawn.
  auto* view = pane.findChild<QChartView*>(QStringLiteral("dive_chart"));
  // From values to a place in the chart, then to the scene, then to the view. The click goes to
  // the viewport, which is the widget that receives a graphics view's mouse events.
  const QPointF inChart = view->chart()->mapToPosition(clips->at(0), clips);
  const QPoint inView = view->mapFromScene(view->chart()->mapToScene(inChart));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inView);
  ASSERT_EQ(player.played, std::vector<std::string>{dive.clips[0].wavPath});
  EXPECT_EQ(player.state(), ClipPlayer::State::Playing);

  // The chart takes the room the window gives it.
  const QSize before = view->size();
  // The window grows by the chart's full size each way. Asking the chart for more than half as
  // much again leaves some of the gain to the widgets around it.
  pane.resize(pane.width() + before.width(), pane.height() + before.height());
  QCoreApplication::processEvents();
  EXPECT_GT(view->width(), before.width() * 3 / 2);
  EXPECT_GT(view->height(), before.height() * 3 / 2);

  // The same marker by keyboard: its button, focused and pressed.
  auto* saved = pane.findChild<QPushButton*>(QStringLiteral("button_clip_0"));
  auto* unsaved = pane.findChild<QPushButton*>(QStringLiteral("button_clip_1"));
  ASSERT_TRUE(saved && unsaved);
  // Tests the one bit, so that StrongFocus, which includes TabFocus, passes as well.
  EXPECT_NE(saved->focusPolicy() & Qt::TabFocus, 0);
  EXPECT_FALSE(saved->accessibleName().isEmpty());
  EXPECT_TRUE(saved->accessibleName().contains(QStringLiteral("0:30")));
  saved->setFocus();
  QTest::keyClick(saved, Qt::Key_Space);
  EXPECT_EQ(player.played.size(), 2u);

  // A clip not saved is offered for download, never handed to the player.
  QTest::mouseClick(unsaved, Qt::LeftButton);
  ASSERT_EQ(offered.size(), 1u);
  // The row is what tells the receiver which recording to download.
  EXPECT_EQ(offered[0].voiceRow, 1);
  EXPECT_EQ(player.played.size(), 2u);
  EXPECT_TRUE(unsaved->accessibleName().contains(QStringLiteral("1:50")));

  // A callback that shows another dive from inside the click.
  pane.onDownloadClip = [&](const ClipMarker&) { pane.setDive(DiveViewModel{true, "other", 1, {}, {}, {}, {}}); };
  // setDive takes away the button whose click is still being handled, so the pane must not destroy
  // it before the handler has returned.
  QTest::mouseClick(unsaved, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(pane.findChild<QPushButton*>(QStringLiteral("button_clip_1")), nullptr);
  EXPECT_EQ(series(pane, "series_clips")->count(), 0);
}

TEST_F(DivePaneTest, dive_not_saved_shows_a_line_and_a_download_button_in_both_languages) {
  for (const char* language : {"en", "ja"}) {
    SCOPED_TRACE(language);
    installTranslations(language);
    DivePane pane;
    int downloads = 0;
    pane.onDownloadDive = [&] { ++downloads; };
    // saved keeps its default of false, which is the state under test.
    DiveViewModel dive;
    dive.title = "2023-05-15 05:30";
    pane.setDive(dive);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));

    // These pointers are used again after the second setDive, so the pane has to keep its widgets
    // and only switch which are visible.
    auto* line = pane.findChild<QLabel*>(QStringLiteral("dive_not_saved"));
    auto* button = pane.findChild<QPushButton*>(QStringLiteral("button_download_dive"));
    auto* chart = pane.findChild<QChartView*>(QStringLiteral("dive_chart"));
    ASSERT_TRUE(line && button && chart);
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(chart->isVisible());
    EXPECT_EQ(line->text().toStdString(), localized("dive_not_saved"));
    // The comparison above would also hold if both lookups gave back the bare key; this rules that
    // out.
    EXPECT_NE(line->text(), QStringLiteral("dive_not_saved"));
    EXPECT_EQ(button->accessibleName(), button->text());
    if (std::string(language) == "ja") {
      EXPECT_EQ(button->text(), QStringLiteral("このダイブをダウンロード"));
    }

    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(downloads, 1);

    // Once downloaded, the same pane shows the chart.
    pane.setDive(sampleDive());
    EXPECT_TRUE(chart->isVisible());
    EXPECT_FALSE(line->isVisible());
  }
}

TEST_F(DivePaneTest, playback_bar_follows_the_player_and_says_why_it_cannot_play) {
  FakeClipPlayer player;
  PlaybackBar bar(player);
  auto* button = bar.findChild<QPushButton*>(QStringLiteral("button_play_clip"));
  auto* position = bar.findChild<QLabel*>(QStringLiteral("playback_position"));
  auto* message = bar.findChild<QLabel*>(QStringLiteral("playback_message"));
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));

  bar.setClip("", "not saved");
  EXPECT_FALSE(button->isEnabled());

  bar.setClip("/clips/a.wav", "a");
  ASSERT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(player.played, std::vector<std::string>{"/clips/a.wav"});
  EXPECT_EQ(button->text(), QStringLiteral("Stop"));
  // The position is cut to whole seconds, not rounded: 1500 ms reads 0:01.
  player.advance(1500);
  EXPECT_EQ(position->text(), QStringLiteral("0:01 / 0:02"));

  // Another clip selected while one plays: the first stops.
  bar.setClip("/clips/b.wav", "b");
  // Exactly one: the two earlier setClip calls found nothing playing and must not have stopped the
  // player.
  EXPECT_EQ(player.stops, 1);
  EXPECT_EQ(player.state(), ClipPlayer::State::Stopped);
  EXPECT_EQ(button->text(), QStringLiteral("Play"));
  EXPECT_EQ(position->text(), QStringLiteral("0:00 / 0:00"));

  // Makes the fake refuse the next play with this text, which the bar must show unchanged.
  player.failWith = localized("clip_play_no_audio_device");
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(message->isVisible());
  EXPECT_EQ(message->text().toStdString(), player.failWith);
  EXPECT_EQ(button->text(), QStringLiteral("Play"));
  EXPECT_TRUE(button->isEnabled());  // the way back: press Play again
}

TEST(DivePaneHelpers, depth_between_records_and_offset_texts) {
  const std::vector<DiveProfilePoint> profile{{0, 0, 0, 0}, {20, 2, 0, 0}, {40, 10, 0, 0}};
  struct Case {
    double seconds, depth;
  };
  // Between records the depth is linear: at 30 s, 2 + (10 - 2) * 10 / 20 = 6. Before the first
  // record and after the last it holds the end value, so -5 gives 0 and 99 gives 10.
  for (const Case& c : {Case{-5, 0}, Case{0, 0}, Case{10, 1}, Case{20, 2}, Case{30, 6}, Case{40, 10}, Case{99, 10}})
    EXPECT_DOUBLE_EQ(DivePane::depthAt(profile, c.seconds), c.depth) << c.seconds;
  EXPECT_DOUBLE_EQ(DivePane::depthAt({}, 10), 0);
  EXPECT_EQ(DivePane::offsetText(0), QStringLiteral("0:00"));
  // Rounded before it is split into minutes and seconds, so 59.6 carries over to 1:00 instead of
  // showing 0:60.
  EXPECT_EQ(DivePane::offsetText(59.6), QStringLiteral("1:00"));
  // Minutes run on past the hour: 3725 = 62 * 60 + 5.
  EXPECT_EQ(DivePane::offsetText(3725), QStringLiteral("62:05"));
  EXPECT_EQ(DivePane::offsetText(-3), QStringLiteral("0:00"));
}

}  // namespace
}  // namespace bx::gui

namespace bx::gui {
namespace {

// The labels a value axis shows: one per tick from its anchor, as formatted.
QStringList tickLabels(QValueAxis* axis) {
  QStringList labels;
  const double step = axis->tickInterval();
  // The lowest tick not below the minimum: with anchor 0, step 2 and minimum 25, ceil(12.5) * 2 =
  // 26. The 1e-9 keeps a minimum that lies on a tick from being pushed to the next one by rounding
  // error.
  const double first = axis->tickAnchor() + std::ceil((axis->min() - axis->tickAnchor()) / step - 1e-9) * step;
  for (double value = first; value <= axis->max() + 1e-9; value += step)
    labels << QString::asprintf(axis->labelFormat().toLatin1().constData(), value);
  return labels;
}

TEST_F(DivePaneTest, value_axes_of_a_narrow_dive_step_in_whole_units_and_no_label_repeats) {
  struct Case {
    const char* name;
    double shallow, deep, cold, warm;
  };
  // The pool has a single temperature, a range of no width, and its axis must still get a step of
  // at least 1.
  for (const Case& c : {Case{"a warm reef, 26.0 to 26.3 degrees", 0.2, 0.4, 26.0, 26.3},
                        Case{"a pool, half a metre", 0.1, 0.5, 28.0, 28.0},
                        Case{"a deep dive", 1.0, 62.0, 4.0, 19.0}}) {
    SCOPED_TRACE(c.name);
    DiveViewModel dive = sampleDive();
    dive.clips.clear();
    dive.points = {{0, c.shallow, c.warm, 0}, {60, c.deep, c.cold, 0}, {120, c.shallow, c.warm, 0}};
    DivePane pane;
    pane.setDive(dive);
    for (const char* name : {"series_depth", "series_temperature"}) {
      QValueAxis* axis = verticalAxis(series(pane, name));
      const QStringList labels = tickLabels(axis);
      EXPECT_GE(axis->tickInterval(), 1.0) << name;
      // A set drops duplicates, so the sizes match only if no label occurs twice.
      EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size()) << name << ": "
                                                                                   << labels.join(' ').toStdString();
    }
  }
}

TEST_F(DivePaneTest, the_legend_names_only_what_the_dive_has) {
  DiveViewModel calm = sampleDive();
  calm.clips.clear();
  for (auto& point : calm.points) point.warning = 0;
  DivePane pane;
  pane.setDive(calm);
  QChart* chart = pane.findChild<QChartView*>(QStringLiteral("dive_chart"))->chart();
  QStringList shown;
  // Only visible markers count: a series without points may stay in the chart as long as its
  // legend entry is hidden. The order is checked too, depth first.
  for (QLegendMarker* marker : chart->legend()->markers())
    if (marker->isVisible()) shown << marker->label();
  EXPECT_EQ(shown, QStringList({uiText("dive_series_depth"), uiText("dive_series_temperature")}));
}

// A vertical axis title is whole where the plot is high enough for it and
// its unit alone where not, and a low plot has fewer ticks: the chart never
// shows a title cut to "Temperatu..." or tick labels cut to "...", in
// either language.
TEST_F(DivePaneTest, vertical_axis_titles_are_whole_where_they_fit_and_their_unit_where_not) {
  for (const char* language : {"en", "ja"}) {
    SCOPED_TRACE(language);
    installTranslations(language);
    DivePane pane;
    pane.show();
    pane.setDive(sampleDive());
    auto* view = pane.findChild<QChartView*>(QStringLiteral("dive_chart"));
    const struct {
      QValueAxis* axis;
      const char* id;
    } axes[] = {{verticalAxis(series(pane, "series_depth")), "dive_axis_depth"},
                {verticalAxis(series(pane, "series_temperature")), "dive_axis_temperature"}};
    bool shortened = false;
    // The least height the pane asks for, where titles may have to shrink, and one with ample
    // room.
    for (int height : {pane.minimumSizeHint().height(), 1000}) {
      SCOPED_TRACE(height);
      pane.resize(900, height);
      QTest::qWait(50);
      // Titles and tick labels are text items in the scene, so what is really drawn can be read
      // there, after any cutting.
      for (QGraphicsItem* item : view->scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (text && text->isVisible()) {
          const QString shown = text->toPlainText();  // the charts cut with "..."
          EXPECT_FALSE(shown.contains(QChar(0x2026)) || shown.contains(QLatin1String("..."))) << shown.toStdString();
        }
      }
      for (const auto& a : axes) {
        if (height == 1000) {
          EXPECT_EQ(a.axis->titleText(), uiText(a.id));
        }
        // Gathered over both axes and heights: one title reduced to its unit is enough.
        shortened = shortened || a.axis->titleText() == uiText(std::string(a.id) + "_unit");
      }
    }
    // Only English must shorten. The Japanese titles may fit even at the least height.
    if (std::string(language) == "en") {
      EXPECT_TRUE(shortened) << "the minimum height has no room for a whole title";
    }
  }
}

TEST_F(DivePaneTest, a_click_at_a_markers_centre_plays_it_where_the_temperature_line_crosses_it) {
  // The temperature line runs flat through the dot: 25 degrees on a 24 to
  // 26 axis is half way down, as 12.5 m is on the 0 to 25 m depth axis.
  DiveViewModel dive = sampleDive();
  // The clip at 90 s falls between two records at 12.5 m, so its dot lies at 12.5 m exactly.
  dive.points = {{0, 0, 25, 0}, {60, 12.5, 25, 0}, {120, 12.5, 25, 0}, {180, 18.34, 25, 0}, {240, 0, 25, 0}};
  dive.clips = {{90, "2023-05-15 05:31 voice", "/downloads/voice/2023-05-15_05-31_1_voice.wav", 0}};
  DivePane pane;
  std::vector<std::string> played;
  pane.onPlayClip = [&](const ClipMarker& clip) { played.push_back(clip.label); };
  pane.resize(900, 400);
  pane.show();
  pane.setDive(dive);
  QTest::qWait(50);
  auto* view = pane.findChild<QChartView*>(QStringLiteral("dive_chart"));
  QXYSeries* clips = series(pane, "series_clips");
  QXYSeries* temperature = series(pane, "series_temperature");
  const QPointF dot = view->chart()->mapToPosition(clips->at(0), clips);
  // Makes sure of the overlap first: unless the temperature line passes within a pixel of the dot
  // at 1.5 min, the click would prove nothing.
  ASSERT_NEAR(view->chart()->mapToPosition(QPointF(1.5, 25), temperature).y(), dot.y(), 1.0);
  const QPoint at = view->mapFromScene(view->chart()->mapToScene(dot));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  // One entry exactly: the line must neither swallow the click nor cause the clip to be played
  // twice.
  EXPECT_EQ(played, std::vector<std::string>{"2023-05-15 05:31 voice"});
}

}  // namespace
}  // namespace bx::gui
