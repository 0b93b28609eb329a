// The window's layout as a user meets it: at the size it opens at and at
// its smallest, the lists show their rows and no text is cut; the split
// between the lists and the dive pane is where the user left it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QChartView>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QXYSeries>

#include "app/batch_summary.h"
#include "desktop/dive_pane.h"
#include "desktop/lists_splitter.h"
#include "gui_harness.h"
#include "translations/translations.h"

namespace bx::gui {
namespace {

int wholeRows(QWidget& window, const char* table) {
  auto* view = control<QTableView>(window, table);
  return view->viewport()->height() / view->verticalHeader()->defaultSectionSize();
}

// What of the window is cut: a label narrower or lower than its text, a
// button narrower than its title, the chart under its own minimum.
std::vector<std::string> cutWidgets(QWidget& window) {
  std::vector<std::string> cut;
  const auto name = [](QWidget* w) {
    return (w->objectName().isEmpty() ? std::string(w->metaObject()->className()) : w->objectName().toStdString());
  };
  for (QLabel* label : window.findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().isEmpty()) continue;
    const QFontMetrics metrics(label->font());
    QString shown = label->text();
    if (label->buddy()) shown.remove(QRegularExpression(QStringLiteral("&(?=[^&])")));
    const bool fits = label->wordWrap()
                          ? label->height() >= label->heightForWidth(label->contentsRect().width())
                          : label->contentsRect().width() >= metrics.boundingRect(QRect(), 0, shown).width();
    if (!fits) cut.push_back(name(label) + " \"" + label->text().toStdString() + "\"");
  }
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (button->isVisible() && button->width() < button->minimumSizeHint().width()) cut.push_back(name(button));
  }
  for (QChartView* chart : window.findChildren<QChartView*>()) {
    if (chart->isVisible() && (chart->height() < chart->minimumHeight() || chart->width() < chart->minimumWidth()))
      cut.push_back(name(chart));
  }
  return cut;
}

class Layout : public ::testing::Test {
 protected:
  static void clearSettings() { QSettings().remove(QLatin1String(ListsSplitter::settingsKey())); }

  // Identified, with a saved dive and its chart in the pane.
  static void showSavedDive(AppHarness& h) {
    ASSERT_TRUE(h.launch());
    ASSERT_TRUE(h.waitConnectedIdle());
    h.selectRow("view_log_index", 0);
    h.click("button_download_log");
    DivePane& pane = h.app().diveView().pane();
    ASSERT_TRUE(waitFor([&] { return pane.dive().saved && h.waitConnectedIdle(100); }));
    QTest::qWait(50);
  }

  const bool cleared_ = (clearSettings(), installTranslations("en"), true);
};

TEST_F(Layout, the_first_size_fits_the_screen_and_the_lists_get_their_rows_there_and_at_the_minimum) {
  AppHarness h{tripAtFullSpeed(), true, {}, fakePlayerOptions()};
  showSavedDive(h);
  QtWindow& w = h.window();
  const QSize available = w.screen()->availableGeometry().size();
  const QSize first = w.firstSize();
  EXPECT_TRUE(first == w.minimumSizeHint().expandedTo(first) &&
              (first.boundedTo(available) == first || first == w.minimumSizeHint()));

  for (const QSize size : {first, QSize(960, 700), w.minimumSizeHint()}) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    w.resize(size);
    QTest::qWait(50);
    const int least = size == w.minimumSizeHint() ? 3 : 8;
    EXPECT_GE(wholeRows(w, "view_voice_index"), least);
    EXPECT_GE(wholeRows(w, "view_log_index"), least);
    EXPECT_EQ(cutWidgets(w), std::vector<std::string>{});
  }
}

// At scale 2 a 1920 x 1080 screen is 960 x 540 logical pixels, less its
// panels (a 44-pixel task bar, or a top bar and a dock) and the window's
// title bar: the window's least size must fit there, with the lists' rows
// and the dive pane whole, in both languages and while a batch runs (its
// count and Stop take a row). Also run with QT_SCALE_FACTOR=2 by ctest.
TEST_F(Layout, the_minimum_fits_a_1920x1080_screen_at_scale_2_in_both_languages) {
  const QSize room(1920 / 2, 1080 / 2 - 44 - 36);
  for (const char* language : {"en", "ja"}) {
    SCOPED_TRACE(language);
    installTranslations(language);
    clearSettings();
    AppHarness h{tripAtFullSpeed(), true, {}, fakePlayerOptions()};
    showSavedDive(h);
    QtWindow& w = h.window();
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2")) {
      ASSERT_EQ(w.devicePixelRatio(), 2);
    }
    for (const bool batch : {false, true}) {
      SCOPED_TRACE(batch ? "batch running" : "at rest");
      w.label_batch_progress().setText(batch ? batchProgressText(TableId::Voice, 24, 25) : "");
      w.label_batch_progress().setHidden(!batch);
      w.button_stop_batch().setHidden(!batch);
      QTest::qWait(50);
      const QSize least = w.minimumSizeHint();
      EXPECT_TRUE(least.boundedTo(room) == least) << least.width() << "x" << least.height();
      w.resize(least);
      QTest::qWait(50);
      EXPECT_GE(wholeRows(w, "view_voice_index"), 3);
      EXPECT_GE(wholeRows(w, "view_log_index"), 3);
      EXPECT_EQ(cutWidgets(w), std::vector<std::string>{});
      // The pane is there, scrolling what does not fit.
      auto* pane = control<QWidget>(w, "splitter_pane_scroll");
      EXPECT_TRUE(pane->isVisible() && pane->height() >= pane->minimumHeight());
    }

    // A clip's button that the keyboard reaches there is scrolled into view.
    DivePane& divePane = h.app().diveView().pane();
    for (int row = 1; row < h.rows("view_log_index") && divePane.dive().clips.empty(); ++row) {
      h.selectRow("view_log_index", row);
      h.click("button_download_log");
      ASSERT_TRUE(waitFor([&] { return divePane.dive().saved && h.waitConnectedIdle(100); }));
    }
    auto* clip = control<QPushButton>(w, "button_clip_0");
    ASSERT_NE(clip, nullptr);
    w.resize(w.minimumSizeHint());
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    clip->setFocus(Qt::TabFocusReason);
    QTest::qWait(50);
    auto* pane = control<QScrollArea>(w, "splitter_pane_scroll");
    EXPECT_TRUE(pane->viewport()->rect().contains(QRect(clip->mapTo(pane->viewport(), QPoint()), clip->size())));
  }
  installTranslations("en");
}

}  // namespace
}  // namespace bx::gui
