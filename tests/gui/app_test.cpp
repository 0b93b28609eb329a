// The whole window application: the real controller behind the Qt window,
// the simulator on a pty behind the in-memory registry, files in a
// temporary Downloads folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QWindow>
#include <QMessageBox>
#include <filesystem>
#include <set>

#include "gui_harness.h"
#include "platform/localized.h"
#include "desktop/simulation.h"
#include "translations/translations.h"

namespace bx::gui {
namespace {

namespace fs = std::filesystem;

// A thousand milliseconds of the program's clock in real time, cut to a whole number: a time scale
// of 10, say, would give 100. Waits that allow for a tick are built from it, so they follow the
// harness when its scale changes.
constexpr int kTickMs = static_cast<int>(1000 / AppHarness::kTimeScale);

// Qt reports a widget as visible only while its parents are shown too, so this is false for
// everything before launch. The enabled state below depends on the parents in the same way.
bool visible(QWidget& w, const char* name) { return control<QWidget>(w, name)->isVisible(); }
bool enabled(QWidget& w, const char* name) { return control<QWidget>(w, name)->isEnabled(); }

// The error_code form makes a missing folder an empty list, not an exception. The order of
// directory entries is unspecified, so callers first assert that there is exactly one name and
// then read element 0.
std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename().string());
  return names;
}

class AppTest : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so the English literals below hold even if a test before
  // it switched the language and stopped at a failed ASSERT.
  void SetUp() override { installTranslations("en"); }
};

TEST_F(AppTest, starts_with_the_picture_and_power_on_message_and_nothing_to_use) {
  AppHarness h(AppHarness::unlimited(), /*plugAfterStart=*/false);
  ASSERT_TRUE(h.launch());
  QtWindow& w = h.window();
  EXPECT_TRUE(visible(w, "pictureBox_set_benthovox2"));
  EXPECT_TRUE(visible(w, "label_poweron_message"));
  EXPECT_EQ(text(w, "label_poweron_message"), localized("label_poweron_message"));
  EXPECT_NE(text(w, "label_poweron_message"), "label_poweron_message");  // a real text, not the key
  EXPECT_TRUE(visible(w, "label_com_number"));
  EXPECT_EQ(text(w, "label_com_number"), localized("Disconnect"));
  EXPECT_EQ(text(w, "label_type"), "");
  EXPECT_EQ(text(w, "label_version"), "");
  EXPECT_EQ(text(w, "label_serial_number"), "SN.");
  for (const char* hidden : {"label_recorded_voice", "label_dive_log", "tableView_voice_index", "tableView_log_index",
                             "button_download_voice", "button_download_log", "progressBar_cdc"})
    EXPECT_FALSE(visible(w, hidden)) << hidden;
  EXPECT_FALSE(enabled(w, "button_reconnect"));

  auto* combo = control<QComboBox>(w, "comboBox_index_search_range");
  ASSERT_EQ(combo->count(), 6);
  EXPECT_EQ(combo->currentIndex(), 0);
  const char* items[] = {"1 month", "3 months", "6 months", "1 year", "2 years", "5 years"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(combo->itemText(i).toStdString(), items[i]);
  // Starting with no instrument is a normal start: no exit status may have been recorded.
  EXPECT_TRUE(h.exited.empty());
  EXPECT_TRUE(fs::is_directory(h.downloads() + "/Bnthvxdl/voice"));
  EXPECT_TRUE(fs::is_directory(h.downloads() + "/Bnthvxdl/log"));
}

// What the first frame shows is where it stays: a window laid out again
// after its first paint shows the user one layout and then another.
TEST_F(AppTest, the_first_frame_is_laid_out_as_the_window_stays) {
  AppHarness h(AppHarness::unlimited(), /*plugAfterStart=*/false);
  // The window exists before launch, which lets the probe below be in place before anything is
  // shown.
  QtWindow& w = h.window();
  const char* const names[] = {"pictureBox_set_benthovox2", "label_poweron_message", "identity",
                               "comboBox_index_search_range", "button_reconnect"};
  // Element 0 is the window's own geometry and element i belongs to names[i - 1], in window
  // coordinates. A hidden widget gives an empty rectangle, so a widget that appears or vanishes
  // after the first frame counts as a difference, just as one that moves.
  const auto layout = [&] {
    std::vector<QRect> places{w.geometry()};
    for (const char* name : names) {
      auto* widget = control<QWidget>(w, name);
      places.push_back(widget->isVisible() ? QRect(widget->mapTo(&w, QPoint()), widget->size()) : QRect());
    }
    return places;
  };
  std::vector<QRect> first;
  // Takes the layout once, at the first expose. Qt also sends Expose when a window stops being
  // exposed, hence the isExposed() test. Clearing seen_ keeps later exposes from overwriting the
  // first layout, and returning false lets the event go on to the window, which still has to
  // paint.
  class FirstExpose : public QObject {
   public:
    explicit FirstExpose(std::function<void()> seen) : seen_(std::move(seen)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (seen_ && event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
        seen_();
        seen_ = nullptr;
      }
      return false;
    }

   private:
    std::function<void()> seen_;
  } probe([&] { first = layout(); });
  // Asking for the ID makes Qt create the native window now. Without it windowHandle() could still
  // be null here, and there would be nothing to install the filter on.
  w.winId();
  w.windowHandle()->installEventFilter(&probe);
  ASSERT_TRUE(h.launch());
  ASSERT_FALSE(first.empty()) << "no expose";
  // Gives any layout work still queued after the first frame the time to run, so that a late move
  // would show in the second snapshot.
  QTest::qWait(100);
  const std::vector<QRect> settled = layout();
  ASSERT_EQ(first.size(), settled.size());
  // Only the size is compared for the window itself, since a window manager may still move it. The
  // widgets are compared with their positions, which are relative to the window.
  EXPECT_EQ(first[0].size(), settled[0].size()) << "the window";
  for (size_t i = 1; i < first.size(); ++i) EXPECT_EQ(first[i], settled[i]) << names[i - 1];
}

TEST_F(AppTest, the_dive_view_and_the_logbook_page_come_after_the_first_frame_and_their_tab_with_it) {
  AppHarness h(AppHarness::unlimited(), /*plugAfterStart=*/false);
  // Calls the application's own launch, not the harness's, and expects false where the harness's
  // gives true. The test runs no event loop between this call and the next check, so views built
  // later from the loop cannot be there yet.
  ASSERT_FALSE(h.app().launch());
  EXPECT_FALSE(h.app().viewsBuilt()) << "built before the window was on screen";
  auto* tabs = control<QTabBar>(h.window(), "window_tabbar");
  ASSERT_NE(tabs, nullptr);
  // Both tabs are there from the start, although the page behind the second is built later; the
  // tab bar does not change when the page arrives.
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(1).toStdString(), localized("tab_logbook"));
  ASSERT_TRUE(waitFor([&] { return h.app().viewsBuilt(); }, 5000));
  // In place as if built with the window: the pane under the lists (hidden
  // with them), the export in the File menu, the logbook on its tab.
  EXPECT_NE(control<QWidget>(h.window(), "dive_area"), nullptr);
  EXPECT_FALSE(visible(h.window(), "dive_area"));
  EXPECT_NE(h.window().findChild<QAction*>(QStringLiteral("action_export_logbook")), nullptr);
  tabs->setCurrentIndex(1);
  EXPECT_TRUE(h.app().logbook().isVisible());
}

TEST_F(AppTest, identification_fills_the_labels_and_enables_tables_and_buttons) {
  AppHarness h;
  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(h.waitConnectedIdle());
  QtWindow& w = h.window();
  EXPECT_EQ(text(w, "label_type"), "BX340");
  EXPECT_NE(text(w, "label_version").find("V1.180"), std::string::npos) << text(w, "label_version");
  EXPECT_EQ(text(w, "label_serial_number"), "SN.00123456");
  for (const char* hidden : {"pictureBox_set_benthovox2", "label_poweron_message", "label_com_number",
                             "progressBar_cdc"})
    EXPECT_FALSE(visible(w, hidden)) << hidden;
  for (const char* shown : {"label_recorded_voice", "label_dive_log", "view_voice_index", "view_log_index",
                            "button_download_voice", "button_download_log"})
    EXPECT_TRUE(visible(w, shown)) << shown;
  for (const char* on : {"view_voice_index", "view_log_index", "button_download_voice", "button_download_log",
                         "button_reconnect", "comboBox_index_search_range"})
    EXPECT_TRUE(enabled(w, on)) << on;
  // Within the last month the simulator holds two listed clips and one dive.
  EXPECT_EQ(h.rows("view_voice_index"), 2);
  EXPECT_EQ(h.rows("view_log_index"), 1);
  const auto commands = h.instrument().commands();
  ASSERT_GE(commands.size(), 5u);
  // Only the first five commands are compared, as more may follow; the size check above keeps
  // begin() + 5 inside the vector. The order matters: the three identification commands come
  // before the two that ask for the lists.
  EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 5),
            (std::vector<std::string>{"#kind", "#detail", "#gser", "vi", "lh"}));

  // The first row comes selected, its text in the header; a double click on
  // another row selects it and never edits.
  auto* view = control<QTableView>(w, "view_voice_index");
  EXPECT_EQ(text(w, "label_voice_index"), view->model()->index(0, 0).data().toString().toStdString());
  const QModelIndex second = view->model()->index(1, 0);
  // visualRect() is in viewport coordinates, so the click must go to the viewport and not to the
  // view.
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(second).center());
  // Time for an editor to open, if the double click started one. Qt's standard editor for text
  // cells is a QLineEdit, which the next line looks for among the view's children.
  QTest::qWait(50);
  EXPECT_EQ(view->findChild<QLineEdit*>(), nullptr);
  EXPECT_EQ(text(w, "label_voice_index"), second.data().toString().toStdString());
  // Table row 1 is element 1 of the controller's list: a selected row can be used as an index into
  // that list.
  EXPECT_EQ(second.data().toString().toStdString(), h.controller().items_voice_index[1]);
  EXPECT_TRUE(visible(w, "label_voice_index"));
}

TEST_F(AppTest, voice_download_through_the_button_shows_progress_and_the_completion_message) {
  sim::Config config = AppHarness::unlimited();
  config.bytesPerSecond = 2'000'000;  // about a second for a clip: progress can be seen
  AppHarness h(config);
  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(h.waitConnectedIdle());
  QtWindow& w = h.window();
  h.selectRow("view_voice_index", 1);
  h.click("button_download_voice");
  // Checked with no wait after the click: the bar and the disabled controls must be set by the
  // click itself, before the first bytes arrive, so that a second download cannot be started in
  // between.
  EXPECT_TRUE(visible(w, "progressBar_cdc"));
  for (const char* off : {"button_download_voice", "button_download_log", "view_voice_index", "view_log_index",
                          "button_reconnect", "comboBox_index_search_range"})
    EXPECT_FALSE(enabled(w, off)) << off;
  auto* progress = control<QProgressBar>(w, "progressBar_cdc");
  // Both bounds are strict: a bar that jumps straight from 0 to 100 fails.
  EXPECT_TRUE(waitFor([&] { return progress->value() > 0 && progress->value() < 100; }, 5000))
      << "value " << progress->value();

  // No progress value is -1, so the comparison with 100 below also fails if the hook never ran.
  // The value is taken while the box is open, because the bar may change once the box has been
  // answered.
  int progressAtMessage = -1;
  h.answerer.whileOpen = [&](QMessageBox*) { progressAtMessage = progress->value(); };
  ASSERT_TRUE(waitFor([&] { return !h.answerer.shown.empty(); }, 10000));
  const std::string message = h.answerer.shown[0].informative;
  const auto wavs = filesIn(h.downloads() + "/Bnthvxdl/voice");
  ASSERT_EQ(wavs.size(), 1u);
  EXPECT_EQ(message, "Download complete.\n" + wavs[0]);
  EXPECT_EQ(progressAtMessage, 100);
  // A WAV header takes 44 bytes, so a larger file holds samples too. The staging file checked next
  // must be gone once the WAV is there.
  EXPECT_GT(fs::file_size(h.downloads() + "/Bnthvxdl/voice/" + wavs[0]), 44u);
  EXPECT_FALSE(fs::exists(h.downloads() + "/Bnthvxdl/tempVoiceData.bin"));
  ASSERT_TRUE(h.waitConnectedIdle());
  EXPECT_TRUE(enabled(w, "button_download_voice"));
}

TEST_F(AppTest, dive_download_through_the_button_saves_the_csv_and_says_so) {
  AppHarness h;
  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(h.waitConnectedIdle());
  h.selectRow("view_log_index", 0);
  h.click("button_download_log");
  ASSERT_TRUE(waitFor([&] { return !h.answerer.shown.empty(); }, 10000));
  const auto csvs = filesIn(h.downloads() + "/Bnthvxdl/log");
  ASSERT_EQ(csvs.size(), 1u);
  // The message names the dive the file is for.
  const std::string message = h.answerer.shown[0].informative;
  const std::string suffix = "\r\nDownload complete.";
  // Guards the subtraction below: with a message shorter than the suffix the unsigned difference
  // would wrap, and substr() would throw instead of the test failing with a message.
  ASSERT_GT(message.size(), suffix.size());
  EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix);
  // What stands before the suffix must be the start of the file name: for a file X_profile.csv the
  // message is X, a line break and the completion text.
  EXPECT_EQ(csvs[0].rfind(message.substr(0, message.size() - suffix.size()), 0), 0u) << csvs[0];
  EXPECT_TRUE(h.waitConnectedIdle());
}

// The reason a save failed reads in the window's language, as the rest of
// the message does.
TEST_F(AppTest, a_failed_save_in_japanese_gives_the_reason_in_japanese) {
  // Set before the harness is made, so the window is built in Japanese from the start.
  installTranslations("ja");
  AppHarness h;
  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(h.waitConnectedIdle());
  h.selectRow("view_log_index", 0);
  h.click("button_download_log");
  // The first download succeeds and is there to learn the file's name, which the test then blocks
  // for the second one.
  ASSERT_TRUE(waitFor([&] { return h.answerer.shown.size() == 1; }, 10000));
  ASSERT_TRUE(h.waitConnectedIdle());
  // A folder now stands where the dive's file goes.
  const std::string folder = h.downloads() + "/Bnthvxdl/log";
  const auto csvs = filesIn(folder);
  ASSERT_EQ(csvs.size(), 1u);
  fs::remove(folder + "/" + csvs[0]);
  // A folder under the same name makes opening the file for writing fail whatever rights the test
  // runs with; a write-protected folder would not stop root.
  fs::create_directory(folder + "/" + csvs[0]);
  h.selectRow("view_log_index", 0);
  h.click("button_download_log");
  ASSERT_TRUE(waitFor([&] { return h.answerer.shown.size() == 2; }, 10000));
  const std::string message = h.answerer.shown[1].informative;
  // The message names the dive without the file's ending, so the expected text is cut at
  // "_profile.csv".
  const std::string name = csvs[0].substr(0, csvs[0].find("_profile.csv"));
  EXPECT_EQ(message, "ファイルを保存できませんでした: EISDIR (フォルダーです)\n" + name);
  installTranslations("en");
}

// The Help items hand the desktop the downloads folder and the manual; when
// it cannot open them the user is told what to open by hand.
TEST_F(AppTest, help_items_open_the_downloads_folder_and_the_manual_or_say_what_to_open) {
  AppHarness h;
  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(h.waitConnectedIdle());
  QtShell& shell = h.app().shell();
  const std::string folder = h.downloads() + "/Bnthvxdl";
  shell.openDownloadsAction()->trigger();
  shell.openManualAction()->trigger();
  // The harness notes the addresses instead of opening them, and the test reads that list: one
  // entry for each triggered action, in order.
  ASSERT_EQ(h.opened.size(), 2u);
  EXPECT_EQ(h.opened[0], QUrl::fromLocalFile(QString::fromStdString(folder)));
  // The build tree has no installed README beside the program: the manual page.
  EXPECT_EQ(h.opened[1], QUrl(QStringLiteral("man:bnthvxdl(1)")));
  EXPECT_TRUE(h.answerer.shown.empty());

  // From here on the harness answers that opening failed, which leads to the two message boxes.
  h.opens = false;
  shell.openDownloadsAction()->trigger();
  shell.openManualAction()->trigger();
  ASSERT_TRUE(waitFor([&] { return h.answerer.shown.size() == 2; }));
  EXPECT_EQ(h.answerer.shown[0].informative, localized("open_failed", {folder}));
  // For the manual the user is given the command to type, not the man: address that was tried. The
  // folder above is named by its path.
  EXPECT_EQ(h.answerer.shown[1].informative, localized("open_failed", {"man bnthvxdl"}));
  EXPECT_TRUE(h.waitConnectedIdle());  // nothing else changed
}

TEST_F(AppTest, changing_the_search_range_while_idle_empties_and_reloads_both_lists) {
  AppHarness h;
  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(h.waitConnectedIdle());
  QtWindow& w = h.window();
  const int voiceBefore = h.rows("view_voice_index");
  const int logBefore = h.rows("view_log_index");
  // Also the index of the first command sent after the change: with 5 commands so far, the test
  // waits for a sixth and reads commands()[5].
  const size_t commandsBefore = h.instrument().commands().size();

  auto* combo = control<QComboBox>(w, "comboBox_index_search_range");
  combo->setFocus();
  // Goes through the keyboard because Qt emits a combo box's activated signal only for a user's
  // choice, not for setCurrentIndex().
  QTest::keyClick(combo, Qt::Key_End);  // "5 years", as the user picks it
  ASSERT_EQ(combo->currentIndex(), 5);
  // No event loop runs between the key and these checks, so the lists must be emptied and the
  // controls disabled in the handler itself, before any reply. Old rows must not stay selectable
  // while the new lists are on their way.
  EXPECT_EQ(h.rows("view_voice_index"), 0);
  EXPECT_EQ(h.rows("view_log_index"), 0);
  EXPECT_FALSE(enabled(w, "comboBox_index_search_range"));
  EXPECT_FALSE(enabled(w, "button_reconnect"));
  ASSERT_TRUE(h.instrument().waitForCommandCount(commandsBefore + 1, 2000));
  EXPECT_EQ(h.instrument().commands()[commandsBefore], "vi");

  ASSERT_TRUE(h.waitConnectedIdle());
  // Five years include the month shown before, and the simulator holds older entries, so both
  // counts must grow and not merely come back.
  EXPECT_GT(h.rows("view_voice_index"), voiceBefore);
  EXPECT_GT(h.rows("view_log_index"), logBefore);
  EXPECT_TRUE(enabled(w, "comboBox_index_search_range"));
}

TEST_F(AppTest, unplugging_while_idle_shows_disconnect_and_disables_within_a_tick) {
  AppHarness h;
  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(h.waitConnectedIdle());
  QtWindow& w = h.window();
  QAction* unplug = h.app().shell().unplugAction();
  ASSERT_NE(unplug, nullptr);
  ASSERT_TRUE(unplug->isEnabled());
  unplug->trigger();
  // One tick, and the time it takes the removal to arrive.
  ASSERT_TRUE(waitFor([&] { return visible(w, "label_com_number"); }, 2 * kTickMs));
  EXPECT_EQ(text(w, "label_com_number"), localized("Disconnect"));
  EXPECT_EQ(text(w, "label_type"), "");
  EXPECT_EQ(text(w, "label_version"), "");
  EXPECT_EQ(text(w, "label_serial_number"), "SN.");
  for (const char* off : {"view_voice_index", "view_log_index", "button_download_voice", "button_download_log",
                          "button_reconnect"})
    EXPECT_FALSE(enabled(w, off)) << off;

  // Plugging in again identifies the instrument as the first plug-in did.
  QAction* plug = h.app().shell().plugAction();
  ASSERT_TRUE(plug->isEnabled());
  plug->trigger();
  // The simulator counts as plugged as soon as the action returns; the program finds and
  // identifies it only later, hence the wait that follows.
  EXPECT_TRUE(h.app().simulation()->plugged());
  ASSERT_TRUE(h.waitConnectedIdle());
  EXPECT_FALSE(visible(w, "label_com_number"));
  EXPECT_EQ(text(w, "label_type"), "BX340");
  EXPECT_TRUE(enabled(w, "button_reconnect"));
}

TEST_F(AppTest, instrument_attached_at_start_up_is_reported_and_ends_with_status_1) {
  AppHarness h(AppHarness::unlimited(), /*plugAfterStart=*/false);
  // Plugged before launch, so the instrument is already there when the program first looks. An
  // empty string means that plugging in worked; otherwise it would hold text.
  ASSERT_EQ(h.app().simulation()->plug(), "");
  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(waitFor([&] { return !h.exited.empty(); }, 3000));
  ASSERT_EQ(h.answerer.shown.size(), 1u);
  EXPECT_EQ(h.answerer.shown[0].informative, localized("benthovox_already_exist"));
  // Compares the whole list, so a second exit request would fail the test as well as a wrong
  // status.
  EXPECT_EQ(h.exited, std::vector<int>{1});
}

TEST_F(AppTest, quitting_is_refused_during_a_voice_download_and_allowed_after_it) {
  sim::Config config = AppHarness::unlimited();
  config.bytesPerSecond = 500'000;  // a few seconds for a clip
  AppHarness h(config);
  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(h.waitConnectedIdle());
  QtWindow& w = h.window();
  h.selectRow("view_voice_index", 1);
  h.click("button_download_voice");
  // Waits for the first clip bytes, so that the refusals below are tested in the middle of a
  // transfer and not just after the button was pressed.
  ASSERT_TRUE(waitFor([&] { return h.controller().engine().clip().bytesReceived() > 0; }, 3000));

  // Closing the window: refused at once.
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  // The Quit action and the desktop's quit request read the same live state:
  // refused too, silently, without waiting for a tick.
  EXPECT_TRUE(h.app().shell().appDelegate().isProcessing());
  h.app().shell().quitAction()->trigger();
  QCoreApplication::quit();
  // Lets requests that go through the event loop arrive before the test concludes that nothing was
  // ended.
  QTest::qWait(50);
  EXPECT_TRUE(h.terminated.empty());
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(h.answerer.shown.empty());

  ASSERT_TRUE(waitFor([&] { return !h.answerer.shown.empty(); }, 15000));
  EXPECT_EQ(h.answerer.shown[0].informative.rfind("Download complete.\n", 0), 0u);
  // Right after the message, before any tick: quitting is allowed.
  EXPECT_FALSE(h.app().shell().appDelegate().isProcessing());
  h.app().shell().quitAction()->trigger();
  EXPECT_EQ(h.terminated, std::vector<int>{0});
  EXPECT_TRUE(w.close());
  // The harness records each permitted end and the process lives on, so the Quit action and then
  // the closed window leave one status 0 each.
  EXPECT_EQ(h.terminated, (std::vector<int>{0, 0}));
}

TEST_F(AppTest, closing_is_allowed_during_a_dive_download) {
  sim::Config config = AppHarness::unlimited();
  config.blockChunkPauseMicros = 200'000;  // the block takes most of a second
  AppHarness h(config);
  ASSERT_TRUE(h.launch());
  ASSERT_TRUE(h.waitConnectedIdle());
  h.selectRow("view_log_index", 0);
  h.click("button_download_log");
  EXPECT_FALSE(enabled(h.window(), "button_download_log"));  // the download runs
  // Unlike a voice download, a dive download does not hold the window: close() is accepted and
  // status 0 is recorded while the block is still coming in.
  EXPECT_TRUE(h.window().close());
  EXPECT_EQ(h.terminated, std::vector<int>{0});
}

// A store that has changes it cannot save: the "Quit anyway" alert decides.
struct UnsavableStore : DataStore {
  // An empty string reports success here, as it does for save(), whose text is the reason shown to
  // the user.
  std::string load(std::string&) override { return ""; }
  // Accepts pending edits, so that quitting gets as far as the save that fails.
  bool commitEditing() override { return true; }
  // Stays true after the failed save, so a second attempt to quit meets the same question again.
  bool hasChanges() const override { return true; }
  std::string save() override { return "The disk is full."; }
};

TEST_F(AppTest, unsaved_changes_at_quit_ask_whether_to_quit_anyway) {
  AppHarness h(AppHarness::unlimited(), false, [](const std::string&) { return std::make_unique<UnsavableStore>(); });
  ASSERT_TRUE(h.launch());
  std::string answer = "Cancel";
  // A box with one button, such as the save error, gets that button. The alert with two gets the
  // current answer, which is captured by reference, so assigning to it below changes the next
  // reply.
  h.answerer.choose = [&](const ModalAnswerer::Shown& s) {
    return s.buttons.size() == 1 ? s.buttons[0] : answer;
  };
  h.app().shell().quitAction()->trigger();
  // Two boxes for one attempt: first the reason from save(), then the question. Both are answered
  // within trigger(), so no wait is needed.
  ASSERT_EQ(h.answerer.shown.size(), 2u);
  EXPECT_EQ(h.answerer.shown[0].text, "The disk is full.");
  const ModalAnswerer::Shown& alert = h.answerer.shown[1];
  EXPECT_EQ(alert.text, "Could not save changes while quitting. Quit anyway?");
  EXPECT_EQ(alert.informative, "Quitting now will lose any changes you have made since the last successful save");
  // Compared as sets, because the order of a message box's buttons follows the platform's style.
  EXPECT_EQ(std::set<std::string>(alert.buttons.begin(), alert.buttons.end()),
            (std::set<std::string>{"Quit anyway", "Cancel"}));
  // Cancel leaves the program running; only the other answer, tried next, records an end.
  EXPECT_TRUE(h.terminated.empty());

  answer = "Quit anyway";
  h.app().shell().quitAction()->trigger();
  EXPECT_EQ(h.terminated, std::vector<int>{0});
}

}  // namespace
}  // namespace bx::gui
