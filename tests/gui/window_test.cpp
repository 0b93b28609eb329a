// The window and the Qt main loop on their own, with a scripted delegate.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QSignalSpy>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "desktop/message_box.h"
#include "gui_harness.h"
#include "desktop/qt_main_loop.h"
#include "desktop/qt_window.h"
#include "desktop/ui_text.h"
#include "platform/localized.h"

namespace bx::gui {
namespace {

struct ScriptedDelegate : WindowDelegate {
  std::vector<std::string> voice{"2024/05/01 10:00 3min", "2024/05/02 11:30 1min", "2024/05/03 09:15 7min"};
  std::vector<std::string> calls;
  int numberOfRowsInTableView(TableId t) override { return t == TableId::Voice ? static_cast<int>(voice.size()) : 0; }
  std::string objectValueForTableColumn(TableId t, int row) override {
    return t == TableId::Voice && row >= 0 && row < static_cast<int>(voice.size()) ? voice[static_cast<size_t>(row)]
                                                                                     : "";
  }
  // Says yes: the window must still never start an editor.
  bool shouldEditTableColumn(TableId, int) override { return true; }
  void tableViewSelectionDidChange(TableId t) override {
    calls.push_back(t == TableId::Voice ? "selection:voice" : "selection:log");
  }
  void comboBoxSelectionDidChange() override { calls.push_back("combo"); }
  void action_button_reconnect() override { calls.push_back("reconnect"); }
  void action_button_download_voice() override { calls.push_back("voice"); }
  void action_button_download_log() override { calls.push_back("log"); }
  bool windowShouldClose() override { return allowClose; }
  std::string savedFilePath(TableId t, int row) override {
    return t == TableId::Voice && saved.count(row) ? "/saved/" + std::to_string(row) : "";
  }
  bool allowClose = true;
  std::set<int> saved;  // the voice rows whose files are on disk
};

// Gives each test a fresh window that is already on the screen, with the scripted delegate
// attached before it is shown.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.setDelegate(&delegate);
    window.show();
    // Simulated clicks and keys need an exposed window. A failure here keeps the test body from
    // running.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Declared before window, which takes its address. The callback notes the status in exits
  // instead of ending the test process.
  QtMainLoop loop{QtMainLoop::Options{1.0, [this](int status) { exits.push_back(status); }}};
  QtWindow window{&loop};
  ScriptedDelegate delegate;
  std::vector<int> exits;
};

TEST_F(WindowTest, every_control_is_there_by_name_and_every_label_is_plain_text) {
  for (const char* name : {"label_com_number", "label_type", "label_version", "label_serial_number",
                           "label_recorded_voice", "label_dive_log", "label_poweron_message",
                           "label_index_search_range", "label_voice_index", "label_log_index"}) {
    // Adds the name of the label to any failure inside this round.
    SCOPED_TRACE(name);
    QLabel* label = control<QLabel>(window, name);
    ASSERT_NE(label, nullptr);
    // Qt's default format guesses whether a text is markup; plain text has to be set for device
    // text to show unchanged.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
  }
  for (const char* name : {"button_reconnect", "button_download_voice", "button_download_log"})
    EXPECT_NE(control<QPushButton>(window, name), nullptr) << name;
  EXPECT_NE(control<QWidget>(window, "pictureBox_set_benthovox2"), nullptr);
  EXPECT_NE(control<QWidget>(window, "tableView_voice_index"), nullptr);
  EXPECT_NE(control<QWidget>(window, "tableView_log_index"), nullptr);
  auto* combo = control<QComboBox>(window, "comboBox_index_search_range");
  ASSERT_NE(combo, nullptr);
  EXPECT_FALSE(combo->isEditable());
  auto* progress = control<QProgressBar>(window, "progressBar_cdc");
  ASSERT_NE(progress, nullptr);
  // With the range 0 to 100 the value set on the bar is the percentage itself.
  EXPECT_EQ(progress->minimum(), 0);
  EXPECT_EQ(progress->maximum(), 100);

  // Device text that looks like markup is shown as it is.
  window.label_type().setText("<b>BX340</b>");
  EXPECT_EQ(window.label_type().text(), "<b>BX340</b>");
  EXPECT_EQ(control<QLabel>(window, "label_type")->text(), QStringLiteral("<b>BX340</b>"));
}

TEST_F(WindowTest, table_rows_come_from_the_delegate_and_selection_shows_in_the_header) {
  // The click below needs a visible row to land on.
  window.tableView_voice_index().setHidden(false);
  window.view_voice_index().reloadData();
  auto* view = control<QTableView>(window, "view_voice_index");
  ASSERT_EQ(view->model()->rowCount(), 3);
  EXPECT_EQ(view->model()->index(1, 0).data().toString(), QStringLiteral("2024/05/02 11:30 1min"));
  EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);

  // The selection label sits in the header, over the whole of it.
  QLabel* header = control<QLabel>(window, "label_voice_index");
  EXPECT_EQ(header->parentWidget(), view->horizontalHeader());

  const QModelIndex second = view->model()->index(1, 0);
  // visualRect is in the coordinates of the viewport, so the click goes to the viewport and not to
  // the view around it.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(second).center());
  EXPECT_EQ(window.view_voice_index().selectedRow(), 1);
  EXPECT_EQ(delegate.calls, std::vector<std::string>{"selection:voice"});

  // A double click never opens an editor, even for a delegate that would allow it.
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(second).center());
  // Gives an editor time to open; it would be a QLineEdit below the view.
  QTest::qWait(50);
  EXPECT_EQ(view->findChild<QLineEdit*>(), nullptr);
  EXPECT_EQ(view->model()->index(1, 0).data().toString(), QStringLiteral("2024/05/02 11:30 1min"));

  // A reload keeps a row that still exists; losing it is a selection change.
  delegate.calls.clear();
  // There are still three rows, so row 1 stays selected and the delegate hears nothing.
  window.view_voice_index().reloadData();
  EXPECT_EQ(window.view_voice_index().selectedRow(), 1);
  EXPECT_TRUE(delegate.calls.empty());
  // Leaves row 0 alone. The selected row 1 is gone after the reload, so the selection becomes -1
  // and is reported once.
  delegate.voice.resize(1);
  window.view_voice_index().reloadData();
  EXPECT_EQ(window.view_voice_index().selectedRow(), -1);
  EXPECT_EQ(delegate.calls, std::vector<std::string>{"selection:voice"});
}

// The lists' views are made as a list is first shown: what the controls
// were told before is what they show then.
TEST_F(WindowTest, a_list_made_when_first_shown_has_what_it_was_told_before) {
  EXPECT_EQ(control<QTableView>(window, "view_voice_index"), nullptr);
  window.view_voice_index().setEnabled(false);
  window.view_voice_index().reloadData();
  EXPECT_FALSE(window.view_voice_index().isEnabled());
  EXPECT_EQ(window.view_voice_index().selectedRow(), -1);
  window.label_recorded_voice().setText("&Recorded voice");
  window.label_voice_index().setText("2024/05/02 11:30 1min");
  window.label_voice_index().setHidden(true);

  window.tableView_voice_index().setHidden(false);
  auto* view = control<QTableView>(window, "view_voice_index");
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->isEnabled());
  EXPECT_EQ(view->model()->rowCount(), 3);
  EXPECT_EQ(view->accessibleName(), QStringLiteral("Recorded voice"));
  EXPECT_EQ(view->accessibleDescription(), QStringLiteral("2024/05/02 11:30 1min"));
  QLabel* selection = control<QLabel>(window, "label_voice_index");
  EXPECT_EQ(selection->parentWidget(), view->horizontalHeader());
  EXPECT_TRUE(selection->isHidden());
  // Both lists are made together, each in its frame and in the Tab order.
  auto* log = control<QTableView>(window, "view_log_index");
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->parentWidget(), control<QWidget>(window, "tableView_log_index"));
  const auto nextTabStop = [](QWidget* from) {
    QWidget* next = from->nextInFocusChain();
    while (next != from && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    return next;
  };
  EXPECT_EQ(nextTabStop(control<QWidget>(window, "comboBox_index_search_range")), view);
  EXPECT_EQ(nextTabStop(view), control<QWidget>(window, "button_download_voice"));
  EXPECT_EQ(nextTabStop(control<QWidget>(window, "button_stop_batch")), log);
  EXPECT_EQ(nextTabStop(log), control<QWidget>(window, "button_download_log"));

  window.view_voice_index().setEnabled(true);
  window.view_voice_index().selectRow(2);
  EXPECT_EQ(window.view_voice_index().selectedRow(), 2);
  EXPECT_EQ(delegate.calls, std::vector<std::string>{"selection:voice"});
}

TEST_F(WindowTest, rows_added_in_a_burst_keep_the_selection) {
  window.tableView_voice_index().setHidden(false);
  window.view_voice_index().reloadData();
  window.view_voice_index().selectRow(1);
  delegate.calls.clear();
  auto* view = control<QTableView>(window, "view_voice_index");
  // Reloads a row apart, as a walk makes them, each followed by a look at
  // the selection as the controls take it.
  for (const char* row : {"2024/05/04 08:00 2min", "2024/05/05 08:00 4min", "2024/05/06 08:00 1min"}) {
    delegate.voice.push_back(row);
    window.view_voice_index().reloadData();
    EXPECT_EQ(window.view_voice_index().selectedRow(), 1);
  }
  // Shown by the frame they may have waited for.
  EXPECT_TRUE(waitFor([&] { return view->model()->rowCount() == 6; }));
  EXPECT_EQ(window.view_voice_index().selectedRow(), 1);
  EXPECT_TRUE(delegate.calls.empty()) << "the selection never changed";
}

TEST_F(WindowTest, a_list_turned_on_after_its_load_shows_every_row_it_has) {
  window.tableView_voice_index().setHidden(false);
  window.view_voice_index().setEnabled(false);  // as while its index loads
  window.view_voice_index().reloadData();
  for (const char* row : {"2024/05/04 08:00 2min", "2024/05/05 08:00 4min"}) {
    delegate.voice.push_back(row);
    window.view_voice_index().reloadData();
  }
  window.view_voice_index().setEnabled(true);
  EXPECT_EQ(control<QTableView>(window, "view_voice_index")->model()->rowCount(), 5);
}

TEST_F(WindowTest, saved_marks_are_looked_at_for_the_rows_named_only) {
  window.tableView_voice_index().setHidden(false);
  window.view_voice_index().reloadData();
  auto* view = control<QTableView>(window, "view_voice_index");
  QSignalSpy told(view->model(), &QAbstractItemModel::dataChanged);
  // Row 0 is on disk too, but only row 2 is named: a walk names its new
  // rows, and the others are not looked at again.
  delegate.saved = {0, 2};
  window.savedMarksChanged(TableId::Voice, 2, 2);
  window.savedMarksChanged(TableId::Voice, 2, 2);
  ASSERT_TRUE(told.wait(5000));
  QTest::qWait(30);  // a second look, were one due
  ASSERT_EQ(told.count(), 1);
  EXPECT_EQ(told[0][0].value<QModelIndex>().row(), 2);
  EXPECT_EQ(told[0][1].value<QModelIndex>().row(), 2);
  EXPECT_EQ(view->model()->index(2, 0).data(Qt::AccessibleDescriptionRole).toString(),
            QString::fromStdString(localized("row_saved")));
  // Named together within a frame: one look at them all, which tells row
  // 0 only (row 1 is not saved, row 2 was told, rows past the list wait
  // for their reload).
  window.savedMarksChanged(TableId::Voice, 1, 9);
  window.savedMarksChanged(TableId::Voice, 0, 0);
  ASSERT_TRUE(told.wait(5000));
  QTest::qWait(30);
  ASSERT_EQ(told.count(), 2);
  EXPECT_EQ(told[1][0].value<QModelIndex>().row(), 0);
  EXPECT_EQ(told[1][1].value<QModelIndex>().row(), 0);
}

TEST_F(WindowTest, the_menu_bars_overflow_arrow_is_the_styles_own_read_when_first_drawn) {
  auto* arrow = window.menuBar()->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
  ASSERT_NE(arrow, nullptr);
  ASSERT_FALSE(arrow->icon().isNull());
  auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
  ASSERT_NE(proxy, nullptr);
  const QImage shown = arrow->icon().pixmap(QSize(16, 16)).toImage();
  const QImage styles =
      proxy->baseStyle()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(QSize(16, 16)).toImage();
  ASSERT_FALSE(styles.isNull());
  EXPECT_EQ(shown, styles);
}

TEST_F(WindowTest, a_buttons_spoken_name_has_no_mnemonic_marks) {
  const struct {
    const char* title;
    const char* spoken;
  } cases[] = {
      {"&Reconnect", "Reconnect"},      {"再接続(&R)", "再接続"},  {"Save && go", "Save & go"},
      {"Tail &", "Tail &"},            {"(&&)", "(&)"},           {"No marks", "No marks"},
  };
  auto* button = control<QPushButton>(window, "button_reconnect");
  for (const auto& c : cases) {
    window.button_reconnect().setTitle(c.title);
    EXPECT_EQ(button->accessibleName().toStdString(), c.spoken) << c.title;
  }
}

// Changes the program makes to the combo box stay silent, while selectRow and real input are
// reported. The controller can thus fill the box without setting off a range change.
TEST_F(WindowTest, only_the_users_choices_reach_the_delegate) {
  ComboBox& combo = window.comboBox_index_search_range();
  combo.removeAllItems();
  for (const char* item : {"1 month", "3 months", "1 year"}) combo.addItem(item);
  combo.selectItem(0);
  window.view_voice_index().reloadData();
  window.view_voice_index().selectRow(2);  // as a click would: the delegate hears it
  EXPECT_EQ(combo.numberOfItems(), 3);
  EXPECT_EQ(combo.itemText(1), "3 months");
  // An index past the last item gives an empty text.
  EXPECT_EQ(combo.itemText(7), "");
  // One entry: filling the combo box and selecting its first item added no "combo".
  EXPECT_EQ(delegate.calls, std::vector<std::string>{"selection:voice"});

  delegate.calls.clear();
  auto* widget = control<QComboBox>(window, "comboBox_index_search_range");
  widget->setFocus();
  // From item 0, Down moves to item 1. A key press is the user's choice, so this one is reported.
  QTest::keyClick(widget, Qt::Key_Down);
  EXPECT_EQ(combo.indexOfSelectedItem(), 1);
  for (const char* name : {"button_reconnect", "button_download_voice", "button_download_log"})
    QTest::mouseClick(control<QPushButton>(window, name), Qt::LeftButton);
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"combo", "reconnect", "voice", "log"}));

  // A disabled button does nothing.
  delegate.calls.clear();
  window.button_download_voice().setEnabled(false);
  QTest::mouseClick(control<QPushButton>(window, "button_download_voice"), Qt::LeftButton);
  EXPECT_TRUE(delegate.calls.empty());
}

// Work posted to the loop must go on behind an open box, while timer callbacks wait until it is
// closed.
TEST_F(WindowTest, message_box_is_modal_titled_with_one_ok_and_holds_the_timers_back) {
  int ticks = 0;
  const MainLoop::TimerId timer = loop.startTimer(10, [&] { ++ticks; });
  // Proves that the timer runs before the box opens; otherwise zero ticks later would mean
  // nothing.
  ASSERT_TRUE(waitFor([&] { return ticks >= 2; }, 2000));

  ModalAnswerer answerer;
  // Starts at -1, so the check for 0 also fails if whileOpen was never called.
  int ticksWhileOpen = -1;
  int postedWhileOpen = 0;
  // Called while messageBox is still waiting for its answer, so the qWait inside turns the event
  // loop with the box open.
  answerer.whileOpen = [&](QMessageBox* box) {
    EXPECT_TRUE(box->isModal());
    const int before = ticks;
    loop.post([&] { ++postedWhileOpen; });
    QTest::qWait(200);  // twenty intervals of the timer
    ticksWhileOpen = ticks - before;
  };
  // The tags must come through as typed, and the newline at the end is dropped from the text
  // shown.
  window.messageBox("<i>20240501_1000.wav</i>\n");
  ASSERT_EQ(answerer.shown.size(), 1u);
  const ModalAnswerer::Shown& shown = answerer.shown[0];
  EXPECT_EQ(shown.title, "BntHvxdl");
  EXPECT_EQ(shown.text, "BntHvxdl");
  EXPECT_EQ(shown.informative, "<i>20240501_1000.wav</i>");
  EXPECT_EQ(shown.buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(ticksWhileOpen, 0);
  EXPECT_EQ(postedWhileOpen, 1);  // posted work goes on; only the timers wait
  // Back at zero once the box is closed.
  EXPECT_EQ(loop.modalDepth(), 0);

  // Counts from here, so just a tick after the box can end the wait.
  const int after = ticks;
  EXPECT_TRUE(waitFor([&] { return ticks > after; }, 2000));
  loop.stopTimer(timer);

  // An empty text: still the title and one OK.
  window.messageBox("");
  ASSERT_EQ(answerer.shown.size(), 2u);
  EXPECT_EQ(answerer.shown[1].informative, "");
  EXPECT_EQ(answerer.shown[1].buttons, std::vector<std::string>{"OK"});
}

// Covers three promises of the loop: posted tasks keep their order and run on the main thread, a
// timer may stop itself, and exit is put off until the loop runs again.
TEST_F(WindowTest, main_loop_runs_posted_tasks_in_order_on_the_main_thread) {
  std::vector<int> order;
  std::atomic<bool> onMainEverywhere{true};
  EXPECT_TRUE(loop.isMainThread());
  std::thread worker([&] {
    EXPECT_FALSE(loop.isMainThread());
    // i is captured by value because the task runs after the loop has moved on. order needs no
    // lock, since the tasks touch it on the main thread.
    for (int i = 0; i < 100; ++i) loop.post([&, i] {
        if (!loop.isMainThread()) onMainEverywhere = false;
        order.push_back(i);
      });
  });
  // The main thread blocks here, so the tasks pile up and run in the waitFor below.
  worker.join();
  ASSERT_TRUE(waitFor([&] { return order.size() == 100; }, 2000));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(order[static_cast<size_t>(i)], i);
  EXPECT_TRUE(onMainEverywhere);

  // A timer can stop itself from its own tick.
  int ticks = 0;
  // Declared ahead of the callback, which captures it by reference: the id is known only when
  // startTimer returns, and the first tick comes later, inside qWait.
  MainLoop::TimerId id = 0;
  id = loop.startTimer(5, [&] {
    ++ticks;
    loop.stopTimer(id);
  });
  // Room for about twenty intervals of 5 ms, so a timer that went on would be seen.
  QTest::qWait(100);
  EXPECT_EQ(ticks, 1);

  // exit is carried out once control is back in the loop, and remembered.
  loop.exit(1);
  // exit() has returned, yet the callback has not run: the caller can finish its work first.
  EXPECT_TRUE(exits.empty());
  ASSERT_TRUE(waitFor([&] { return !exits.empty(); }, 2000));
  EXPECT_EQ(exits, std::vector<int>{1});
  EXPECT_EQ(loop.exitStatus(), 1);
}

TEST_F(WindowTest, keys_tab_out_of_a_table_move_inside_it_and_press_a_focused_button) {
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.tableView_voice_index().setHidden(false);
  window.view_voice_index().reloadData();
  window.view_voice_index().selectRow(1);
  auto* view = control<QTableView>(window, "view_voice_index");
  ASSERT_TRUE(waitFor([&] { return view->isVisible(); }, 2000));  // the split follows its lists
  view->setFocus(Qt::TabFocusReason);

  QTest::keyClick(view, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), control<QWidget>(window, "button_download_voice"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), view);
  QTest::keyClick(view, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), control<QWidget>(window, "button_download_voice"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(window.view_voice_index().selectedRow(), 1);  // Tab never picks a row
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(window.view_voice_index().selectedRow(), 2);

  delegate.calls.clear();
  auto* reconnect = control<QPushButton>(window, "button_reconnect");
  reconnect->setFocus(Qt::TabFocusReason);
  QTest::keyClick(reconnect, Qt::Key_Return);
  QTest::keyClick(reconnect, Qt::Key_Enter);
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"reconnect", "reconnect"}));
}

// The window itself holds the focus while the control that had it is disabled, and gives it back
// when that control is enabled, unless the user has moved on.
TEST_F(WindowTest, focus_waits_on_the_window_while_its_control_is_off_and_comes_back) {
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.view_voice_index().reloadData();
  ComboBox& combo = window.comboBox_index_search_range();
  combo.addItem("1 month");
  auto* comboWidget = control<QComboBox>(window, "comboBox_index_search_range");
  comboWidget->setFocus(Qt::TabFocusReason);
  // A range change, as the controller makes it: the combo box and the lists
  // go off while the lists load, then come back, the combo box first.
  combo.setEnabled(false);
  window.view_voice_index().setEnabled(false);
  window.view_log_index().setEnabled(false);
  // Left to itself, Qt would pass the focus of a disabled widget on to another one, and the user
  // would lose the place.
  EXPECT_EQ(QApplication::focusWidget(), &window);
  window.view_voice_index().setEnabled(true);
  // A list coming back does not take the focus: it waits for the combo box, which had it.
  EXPECT_EQ(QApplication::focusWidget(), &window);
  combo.setEnabled(true);
  window.view_log_index().setEnabled(true);
  EXPECT_EQ(QApplication::focusWidget(), comboWidget);

  // The user moved on meanwhile: the focus stays where the user put it.
  combo.setEnabled(false);
  auto* reconnect = control<QPushButton>(window, "button_reconnect");
  reconnect->setFocus(Qt::TabFocusReason);
  // The focus is no longer waiting on the window, so enabling the combo box must not pull it away
  // from the button.
  combo.setEnabled(true);
  EXPECT_EQ(QApplication::focusWidget(), reconnect);
}

TEST_F(WindowTest, row_tooltips_show_instrument_text_as_it_is) {
  delegate.voice[0] = "<b>2024/05/01</b> <img src=x> & 3min";
  window.tableView_voice_index().setHidden(false);
  window.view_voice_index().reloadData();
  auto* view = control<QTableView>(window, "view_voice_index");
  const QString tip = view->model()->index(0, 0).data(Qt::ToolTipRole).toString();
  QTextDocument shown;
  shown.setHtml(tip);  // what a rich-text tooltip would show
  EXPECT_EQ(shown.toPlainText(), QString::fromStdString(delegate.voice[0]));
  EXPECT_FALSE(tip.contains(QStringLiteral("<b>")));
}

// A right-to-left override from the instrument would turn the rest of the
// text around; labels, rows and tooltips show it without one.
TEST_F(WindowTest, outside_text_reaches_labels_rows_and_tooltips_without_format_characters) {
  const std::string rlo = "\u202E", isolate = "\u2066", zeroWidth = "\u200B";
  delegate.voice[0] = "2024/05/01 " + rlo + "vaw.exe" + isolate + zeroWidth;
  window.tableView_voice_index().setHidden(false);
  window.view_voice_index().reloadData();
  QAbstractItemModel* rows = control<QTableView>(window, "view_voice_index")->model();
  struct Case {
    const char* where;
    std::function<QString()> shown;
    QString expected;
  };
  window.label_serial_number().setText("SN.12" + rlo + "34");
  window.label_type().setText(rlo + "BX340");
  window.label_version().setText("1.0" + zeroWidth);
  window.label_voice_index().setText(delegate.voice[0]);
  const Case cases[] = {
      {"serial number", [&] { return control<QLabel>(window, "label_serial_number")->text(); }, "SN.1234"},
      {"model", [&] { return control<QLabel>(window, "label_type")->text(); }, "BX340"},
      {"firmware", [&] { return control<QLabel>(window, "label_version")->text(); }, "1.0"},
      {"selection label", [&] { return control<QLabel>(window, "label_voice_index")->text(); }, "2024/05/01 vaw.exe"},
      {"row", [&] { return rows->index(0, 0).data(Qt::DisplayRole).toString(); }, "2024/05/01 vaw.exe"},
      {"row tooltip",
       [&] {
         QTextDocument tip;
         tip.setHtml(rows->index(0, 0).data(Qt::ToolTipRole).toString());
         return tip.toPlainText();
       },
       "2024/05/01 vaw.exe"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.shown(), c.expected) << c.where;
  // The window reads back what it shows (the about box, the logbook's
  // instrument).
  EXPECT_EQ(window.label_serial_number().text(), "SN.1234");
}

// A file name made of instrument bytes can reach a message: every box shows
// its texts without the override, the line breaks kept, and so does the
// status line that keeps the message.
TEST_F(WindowTest, message_boxes_show_outside_text_without_format_characters) {
  ModalAnswerer answerer;
  const std::string rlo = "\u202E";
  window.messageBox("Saved:\n2024" + rlo + "vaw.exe\n");
  runMessageBox(window, {.title = QString::fromStdString("Title" + rlo),
                         .text = QString::fromStdString(rlo + "text"),
                         .informative = QString::fromStdString("one" + rlo + "\r\ntwo\u200B"),
                         .buttons = {QString::fromStdString(rlo + "Yes"), QStringLiteral("No")}});
  ASSERT_EQ(answerer.shown.size(), 2u);
  EXPECT_EQ(answerer.shown[0].informative, "Saved:\n2024vaw.exe");
  EXPECT_EQ(window.statusText(), QStringLiteral("Saved: 2024vaw.exe"));
  const ModalAnswerer::Shown& other = answerer.shown[1];
  EXPECT_EQ(other.title, "Title");
  EXPECT_EQ(other.text, "text");
  EXPECT_EQ(other.informative, "one\r\ntwo");
  EXPECT_EQ(other.buttons, (std::vector<std::string>{"Yes", "No"}));
}

TEST(ShownPath, paths_below_home_start_with_a_tilde_and_others_stay_whole) {
  // The environment belongs to the whole process, so the real HOME is kept and put back after the
  // cases.
  const QByteArray realHome = qgetenv("HOME");
  const struct {
    const char* home;
    const char* path;
    const char* shown;
  } cases[] = {
      {"/home/diver", "/home/diver/Downloads/Bnthvxdl/logbook.uddf", "~/Downloads/Bnthvxdl/logbook.uddf"},
      {"/home/diver/", "/home/diver/logbook.uddf", "~/logbook.uddf"},
      {"/home/diver", "/home/diver2/logbook.uddf", "/home/diver2/logbook.uddf"},  // a neighbour, not below
      {"/home/diver", "/home/diver", "/home/diver"},
      {"/", "/tmp/logbook.uddf", "/tmp/logbook.uddf"},
      {"", "/tmp/logbook.uddf", "/tmp/logbook.uddf"},
  };
  for (const auto& c : cases) {
    // Set anew for each case. The home folder has to match as a whole folder name: "/home/diver2"
    // begins with "/home/diver" but is not below it. A home of "/" or an empty one shortens
    // nothing.
    qputenv("HOME", c.home);
    // EXPECT and not ASSERT, so a failed case still reaches the line that restores HOME.
    EXPECT_EQ(shownPath(c.path).toStdString(), c.shown) << c.home << " " << c.path;
  }
  qputenv("HOME", realHome);
}

TEST_F(WindowTest, closing_asks_the_delegate) {
  delegate.allowClose = false;
  // close() returns false when the delegate refuses, and the window must still be visible then.
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  delegate.allowClose = true;
  EXPECT_TRUE(window.close());
}

}  // namespace
}  // namespace bx::gui

namespace bx::gui {
namespace {

// The note of a retry stands in the bar beside the percentage, and is read
// out by a screen reader.
TEST_F(WindowTest, the_progress_bar_shows_a_retry_note_beside_the_percentage) {
  auto* bar = window.findChild<QProgressBar*>(QStringLiteral("progressBar_cdc"));
  ASSERT_NE(bar, nullptr);
  window.progressBar_cdc().setValue(40);
  window.progressBar_cdc().setStatusText("Fetching the clip again (try 1 of 2)");
  // The note comes first, then two spaces and the percentage.
  EXPECT_EQ(bar->text().toStdString(), "Fetching the clip again (try 1 of 2)  40%");
  // The description holds the note without the percentage.
  EXPECT_EQ(bar->accessibleDescription(), QStringLiteral("Fetching the clip again (try 1 of 2)"));
  // An empty note takes the bar back to the bare percentage; the value of 40 is untouched.
  window.progressBar_cdc().setStatusText("");
  EXPECT_EQ(bar->text().toStdString(), "40%");
  EXPECT_EQ(window.progressBar_cdc().statusText(), "");
}

}  // namespace
}  // namespace bx::gui
