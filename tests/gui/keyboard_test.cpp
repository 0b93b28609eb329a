// The window as a keyboard and screen-reader user meets it: the whole
// application, connected to the simulator, driven by keys only.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QTableView>
#include <QTest>
#include <set>

#include "gui_harness.h"
#include "translations/translations.h"

namespace bx::gui {
namespace {

std::string accessible(QWidget* widget, QAccessible::Text kind) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face ? face->text(kind).toStdString() : std::string();
}

std::string nameOf(QWidget* widget) { return widget ? widget->objectName().toStdString() : "<none>"; }

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    installTranslations("en");
    ASSERT_TRUE(h.launch());
    ASSERT_TRUE(h.waitConnectedIdle());
    h.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window()));
  }
  // Presses key from the focused control n times; the controls it visited.
  std::vector<std::string> walk(Qt::Key key, int n) {
    std::vector<std::string> visited;
    for (int i = 0; i < n; ++i) {
      QTest::keyClick(QApplication::focusWidget(), key);
      visited.push_back(nameOf(QApplication::focusWidget()));
    }
    return visited;
  }
  AppHarness h;
};

TEST_F(Keyboard, tab_reaches_every_control_in_order_and_each_has_a_name) {
  // The clip is not saved (no Play), the dive neither (its download button).
  const std::vector<std::string> order{"comboBox_index_search_range", "view_voice_index",
                                       "button_download_voice",       "button_download_all_voice",
                                       "view_log_index",              "button_download_log",
                                       "button_download_all_log",     "button_download_dive",
                                       "window_tabbar",               "button_reconnect"};
  const int steps = static_cast<int>(order.size());
  h.selectRow("view_voice_index", 1);
  h.selectRow("view_log_index", 0);
  control<QWidget>(h.window(), "button_reconnect")->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(walk(Qt::Key_Tab, steps), order);
  std::vector<std::string> back(order.rbegin() + 1, order.rend());
  back.push_back(order.back());
  EXPECT_EQ(walk(Qt::Key_Backtab, steps), back);
  EXPECT_EQ(h.window().view_voice_index().selectedRow(), 1);  // walking through never picks a row

  // Every control a keyboard can reach is on the walk.
  std::set<std::string> reachable;
  for (QWidget* w : h.window().findChildren<QWidget*>()) {
    if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) reachable.insert(nameOf(w));
  }
  EXPECT_EQ(reachable, std::set<std::string>(order.begin(), order.end()));

  // Each is named for a screen reader; so are the picture, the progress bar
  // and the labels that say something.
  for (const std::string& name : order) {
    EXPECT_NE(accessible(control<QWidget>(h.window(), name.c_str()), QAccessible::Name), "") << name;
  }
  for (const char* name : {"progressBar_cdc", "pictureBox_set_benthovox2", "label_type", "label_version",
                           "label_serial_number", "label_recorded_voice", "label_dive_log"}) {
    EXPECT_NE(accessible(control<QWidget>(h.window(), name), QAccessible::Name), "") << name;
  }
  EXPECT_EQ(accessible(control<QWidget>(h.window(), "view_voice_index"), QAccessible::Name), "Recorded voice");
  // On Linux a combo box is named by its item; its label is its relation.
  QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(control<QWidget>(h.window(), "comboBox_index_search_range"));
  bool labelled = false;
  for (const auto& [other, relation] : combo->relations(QAccessible::AllRelations))
    labelled = labelled || other->object() == control<QWidget>(h.window(), "label_index_search_range");
  EXPECT_TRUE(labelled);
  // The selected row, shown in the table's header, is the table's description.
  EXPECT_EQ(accessible(control<QWidget>(h.window(), "view_voice_index"), QAccessible::Description),
            text(h.window(), "label_voice_index"));
  EXPECT_NE(text(h.window(), "label_voice_index"), "");
}

TEST_F(Keyboard, a_range_change_keeps_the_focus_on_the_range) {
  auto* combo = control<QComboBox>(h.window(), "comboBox_index_search_range");
  combo->setFocus(Qt::TabFocusReason);
  QTest::keyClick(combo, Qt::Key_Down);
  ASSERT_EQ(combo->currentIndex(), 1);
  EXPECT_FALSE(combo->isEnabled());  // off while the lists load again
  ASSERT_TRUE(h.waitConnectedIdle());
  ASSERT_TRUE(waitFor([&] { return combo->isEnabled(); }, 5000));
  EXPECT_EQ(nameOf(QApplication::focusWidget()), "comboBox_index_search_range");
  // The mnemonic of its label reaches it too.
  control<QWidget>(h.window(), "button_reconnect")->setFocus(Qt::TabFocusReason);
  QTest::keyClick(&h.window(), Qt::Key_S, Qt::AltModifier);
  EXPECT_EQ(nameOf(QApplication::focusWidget()), "comboBox_index_search_range");
}

}  // namespace
}  // namespace bx::gui
