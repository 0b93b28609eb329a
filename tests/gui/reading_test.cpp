// What a screen reader and the keyboard meet in the whole window: values
// read as values with their captions as descriptions, names without their
// mnemonics in Japanese too, Tab along the screen, and the status line that
// keeps a message in view until the next action.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "desktop/dive_pane.h"
#include "gui_harness.h"
#include "platform/localized.h"
#include "translations/translations.h"

namespace bx::gui {
namespace {

// The interface belongs to Qt's accessibility cache, so the caller never deletes it. A widget
// without one gives an empty string instead of a null access.
QString spoken(QWidget* widget, QAccessible::Text what) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  return accessible ? accessible->text(what) : QString();
}

// The next widget Tab reaches from widget.
QWidget* nextTabStop(QWidget* widget) {
  // Qt links the widgets of a window into a ring, so the walk ends when it is back at its start.
  // Hidden or disabled widgets, and those that take focus by click alone, are stepped over as the
  // Tab key does; nullptr means no other stop was found.
  for (QWidget* next = widget->nextInFocusChain(); next != widget; next = next->nextInFocusChain())
    if (next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)) return next;
  return nullptr;
}

// The parameter is the language code handed to installTranslations.
class Reading : public ::testing::TestWithParam<const char*> {
 protected:
  // Runs after a failed ASSERT too, so a Japanese run leaves English behind for the tests that
  // follow it.
  void TearDown() override { installTranslations("en"); }
};

TEST_P(Reading, values_are_read_as_values_and_names_carry_no_mnemonic) {
  installTranslations(GetParam());
  AppHarness h{tripAtFullSpeed(), true, {}, fakePlayerOptions()};
  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(h.waitConnectedIdle());
  h.selectRow("view_log_index", 0);
  h.click("button_download_log");
  // The saved dive is asked for first: the link was idle before the click as well, so idleness
  // alone could end the wait too early.
  ASSERT_TRUE(waitFor([&] { return h.app().diveView().pane().dive().saved && h.waitConnectedIdle(100); }));
  QtWindow& w = h.window();

  auto* maxDepth = control<QLabel>(w, "dive_max_depth");
  EXPECT_TRUE(spoken(maxDepth, QAccessible::Name).endsWith(QLatin1String(" m"))) << spoken(maxDepth, QAccessible::Name).toStdString();
  // The number is the accessible name and its caption the description, so the value is spoken
  // first.
  EXPECT_EQ(spoken(maxDepth, QAccessible::Name), maxDepth->text());
  EXPECT_EQ(spoken(maxDepth, QAccessible::Description), QString::fromStdString(localized("dive_summary_max_depth")));
  auto* position = control<QLabel>(w, "playback_position");
  // No clip has been played yet, so both the position and the length stand at zero.
  EXPECT_EQ(spoken(position, QAccessible::Name), QStringLiteral("0:00 / 0:00"));
  EXPECT_EQ(spoken(position, QAccessible::Description), QString::fromStdString(localized("playback_position_name")));
  // Set by hand: no batch runs here, just the label's reading is under test.
  w.label_batch_progress().setText("Clip 4 of 25");
  auto* count = control<QLabel>(w, "label_batch_progress");
  EXPECT_EQ(spoken(count, QAccessible::Name), QStringLiteral("Clip 4 of 25"));
  EXPECT_EQ(spoken(count, QAccessible::Description), QString::fromStdString(localized("accessible_batch_progress")));

  // Matches a bracketed capital such as "(D)", the way Japanese captions carry their mnemonic, or
  // a bare ampersand as in "&Download".
  static const QRegularExpression mnemonicLeft(QStringLiteral("\\([A-Z]\\)|&"));
  for (QPushButton* button : w.findChildren<QPushButton*>()) {
    if (!button->isVisible()) continue;
    EXPECT_FALSE(spoken(button, QAccessible::Name).contains(mnemonicLeft)) << spoken(button, QAccessible::Name).toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, Reading, ::testing::Values("en", "ja"));

TEST(ReadingOrder, tab_goes_from_download_voice_to_all_new_clips_then_play) {
  installTranslations("en");
  AppHarness h{tripAtFullSpeed(), true, {}, fakePlayerOptions()};
  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(h.waitConnectedIdle());
  QtWindow& w = h.window();
  QWidget* download = control<QPushButton>(w, "button_download_voice");
  QWidget* all = nextTabStop(download);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->objectName(), QStringLiteral("button_download_all_voice"));
  h.selectRow("view_voice_index", 0);  // Play is on for a saved clip only: a stop of the chain either way
  // Switched on by hand, because nextTabStop passes over a disabled button.
  control<QPushButton>(w, "button_play_clip")->setEnabled(true);
  QWidget* play = nextTabStop(all);
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->objectName(), QStringLiteral("button_play_clip"));
}

TEST(StatusLine, a_message_stays_in_view_until_the_next_action_and_save_says_what_it_did) {
  installTranslations("en");
  AppHarness h{tripAtFullSpeed(), true, {}, fakePlayerOptions()};
  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(h.waitConnectedIdle());
  QtWindow& w = h.window();
  w.messageBox(localized("link_lost_download"));
  // The answerer closes the box while messageBox is still running, so the box is already on record
  // here.
  ASSERT_EQ(h.answerer.shown.size(), 1u);
  EXPECT_EQ(w.statusText().toStdString(), localized("link_lost_download"));
  // Lets the event loop turn, so that a delayed clearing of the line would show up.
  QTest::qWait(50);
  EXPECT_EQ(w.statusText().toStdString(), localized("link_lost_download"));  // the box went, the line stays
  QTest::mouseClick(control<QPushButton>(w, "button_reconnect"), Qt::LeftButton);
  EXPECT_TRUE(w.statusText().isEmpty());

  // The click above started a new connection; the save waits until the link is idle again.
  ASSERT_TRUE(h.waitConnectedIdle());
  h.app().shell().saveAction()->trigger();
  EXPECT_EQ(w.statusText().toStdString(), localized("status_saved"));
}

}  // namespace
}  // namespace bx::gui
