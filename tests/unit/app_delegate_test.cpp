/*
 * Checks how the application delegate decides on quitting, closing and saving, with a scripted
 * store and scripted alert answers in place of real ones. The fixture owns the store, the alerts
 * and the captured log lines; makeDelegate() hands the delegate a thin forwarder to that store, so
 * a test can change the answers and read the counters while the delegate lives. Each test sets the
 * script, calls the delegate as the system would, then compares replies, saves, alerts and log
 * lines.
 */
#include "app/app_delegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/log.h"

namespace bx {
namespace {

// By default the store accepts the commit, has no changes and saves without error; an empty error
// string means success.
struct ScriptedStore : DataStore {
  bool commits = true;
  bool changes = false;
  std::string saveError;
  std::string loadError;
  int saves = 0;
  std::string load(std::string& userInfo) override {
    // Filled in even when loading succeeds; the death test expects this text after the load error.
    userInfo = "details";
    return loadError;
  }
  bool commitEditing() override { return commits; }
  bool hasChanges() const override { return changes; }
  std::string save() override {
    ++saves;
    return saveError;
  }
};

struct RecordingAlerts : ShellAlerts {
  // False means the user has not dealt with the error, which leads the quit flow on to the "Quit
  // anyway" alert.
  bool errorHandled = false;
  int alertAnswer = kAlertFirstButtonReturn;
  std::vector<std::string> errors;
  std::vector<std::vector<std::string>> alerts;  // message, informative, buttons...
  bool presentError(const std::string& error) override {
    errors.push_back(error);
    return errorHandled;
  }
  int runAlert(const std::string& message, const std::string& informative,
               const std::vector<std::string>& buttons) override {
    // Message, informative text and buttons go into one list, so a test can compare wording and
    // order at once.
    std::vector<std::string> shown{message, informative};
    shown.insert(shown.end(), buttons.begin(), buttons.end());
    alerts.push_back(shown);
    return alertAnswer;
  }
};

class AppDelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setLogCapture([this](const std::string& line) { lines.push_back(line); });
  }
  // The capture callback holds the fixture's address, so it is removed before the fixture goes.
  void TearDown() override { setLogCapture(nullptr); }

  // The delegate borrows the store the fixture configures.
  AppDelegate makeDelegate() {
    return AppDelegate(
        [this](const std::string& name) {
          // One entry for each time the factory runs, which lets a test count how often a
          // container is made.
          storeNames.push_back(name);
          // The delegate takes ownership of what the factory returns, so it gets a forwarder and
          // the fixture keeps the real store.
          auto borrowed = std::make_unique<Forwarding>(store);
          return borrowed;
        },
        alerts);
  }

  struct Forwarding : DataStore {
    explicit Forwarding(ScriptedStore& s) : s(s) {}
    // A reference, not a copy: changes a test makes to the store after the container exists still
    // take effect.
    ScriptedStore& s;
    std::string load(std::string& info) override { return s.load(info); }
    bool commitEditing() override { return s.commitEditing(); }
    bool hasChanges() const override { return s.hasChanges(); }
    std::string save() override { return s.save(); }
  };

  ScriptedStore store;
  RecordingAlerts alerts;
  std::vector<std::string> storeNames;
  std::vector<std::string> lines;
};

// Walks the quit decision in order: running transfer, refused commit, no changes, save, error
// shown, alert. Each case stops one step further or takes the other answer, and the counts prove
// that later steps were not reached. For example, a refused commit expects 0 saves although there
// are changes.
TEST_F(AppDelegateTest, quit_flow_by_store_and_user_answers) {
  struct Case {
    const char* name;
    bool processing, commits, changes;
    const char* saveError;
    bool errorHandled;
    int alertAnswer;
    TerminateReply expected;
    int saves, errorsShown, alertsShown;
  };
  const Case cases[] = {
      {"idle_without_changes_quits_at_once", false, true, false, "", false, 0, TerminateReply::TerminateNow, 0, 0, 0},
      {"voice_download_cancels_silently", true, true, true, "", false, 0, TerminateReply::TerminateCancel, 0, 0, 0},
      {"refused_commit_cancels", false, false, true, "", false, 0, TerminateReply::TerminateCancel, 0, 0, 0},
      {"changes_saved_then_quits", false, true, true, "", false, 0, TerminateReply::TerminateNow, 1, 0, 0},
      {"failed_save_dealt_with_by_user_cancels", false, true, true, "disk full", true, 0,
       TerminateReply::TerminateCancel, 1, 1, 0},
      {"quit_anyway_quits", false, true, true, "disk full", false, kAlertFirstButtonReturn,
       TerminateReply::TerminateNow, 1, 1, 1},
      {"cancel_button_cancels", false, true, true, "disk full", false, kAlertSecondButtonReturn,
       TerminateReply::TerminateCancel, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Script and counters start afresh, so each case's counts stand alone.
    store = ScriptedStore{};
    alerts = RecordingAlerts{};
    lines.clear();
    store.commits = c.commits;
    store.changes = c.changes;
    store.saveError = c.saveError;
    alerts.errorHandled = c.errorHandled;
    alerts.alertAnswer = c.alertAnswer;
    AppDelegate delegate = makeDelegate();
    delegate.applicationDidFinishLaunching();
    // Set after launching, because applicationDidFinishLaunching() clears the flag.
    delegate.setIsProcessing(c.processing);
    EXPECT_EQ(delegate.applicationShouldTerminate(), c.expected);
    EXPECT_EQ(store.saves, c.saves);
    EXPECT_EQ(alerts.errors.size(), static_cast<size_t>(c.errorsShown));
    EXPECT_EQ(alerts.alerts.size(), static_cast<size_t>(c.alertsShown));
    const bool commitLogged =
        std::find(lines.begin(), lines.end(),
                  "AppDelegate:applicationShouldTerminate: unable to commit editing to terminate") != lines.end();
    // The transfer check comes before the commit, so the message is expected only when a commit
    // was really tried and refused.
    EXPECT_EQ(commitLogged, !c.commits && !c.processing);
  }
}

TEST_F(AppDelegateTest, quit_anyway_alert_uses_the_four_keys_in_order) {
  // Changes plus a failing save, with the error left unhandled by default, is the path that
  // reaches the alert.
  store.changes = true;
  store.saveError = "disk full";
  AppDelegate delegate = makeDelegate();
  delegate.applicationShouldTerminate();
  ASSERT_EQ(alerts.errors, std::vector<std::string>{"disk full"});
  // Asserted, not just expected, because the next line reads the first element.
  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_EQ(alerts.alerts[0],
            (std::vector<std::string>{"Could not save changes while quitting. Quit anyway?",
                                      "Quitting now will lose any changes you have made since the last successful save",
                                      "Quit anyway", "Cancel"}));
}

TEST_F(AppDelegateTest, processing_flag_guards_window_close_and_last_window_quit) {
  AppDelegate delegate = makeDelegate();
  EXPECT_FALSE(delegate.isProcessing());
  EXPECT_TRUE(delegate.windowShouldClose());
  EXPECT_TRUE(delegate.applicationShouldTerminateAfterLastWindowClosed());
  delegate.setIsProcessing(true);
  EXPECT_FALSE(delegate.windowShouldClose());
  EXPECT_FALSE(delegate.applicationShouldTerminateAfterLastWindowClosed());
  // Launching resets a flag that was set before it.
  delegate.applicationDidFinishLaunching();
  EXPECT_FALSE(delegate.isProcessing());

  // With a live source the rule reads it at the moment of asking, whatever
  // the last tick wrote.
  bool transferRuns = true;
  // From here on the source decides. The flag written before launching has been cleared, so the
  // two cancelled requests can come only from transferRuns.
  delegate.setProcessingSource([&] { return transferRuns; });
  EXPECT_EQ(delegate.applicationShouldTerminate(), TerminateReply::TerminateCancel);
  EXPECT_FALSE(delegate.windowShouldClose());
  transferRuns = false;
  // The flag now says the opposite of the source, which shows that the source wins.
  delegate.setIsProcessing(true);
  EXPECT_EQ(delegate.applicationShouldTerminate(), TerminateReply::TerminateNow);
  EXPECT_TRUE(delegate.applicationShouldTerminateAfterLastWindowClosed());
}

// Unlike quitting, where a refused commit cancels, a plain save() only logs the refusal and goes
// on.
TEST_F(AppDelegateTest, save_goes_on_after_refused_commit_and_presents_a_failed_save) {
  store.commits = false;
  store.changes = true;
  store.saveError = "read-only";
  AppDelegate delegate = makeDelegate();
  delegate.save();
  EXPECT_EQ(store.saves, 1);
  EXPECT_EQ(alerts.errors, std::vector<std::string>{"read-only"});
  EXPECT_NE(std::find(lines.begin(), lines.end(), "AppDelegate:save unable to commit editing before saving"),
            lines.end());

  // Assigned in place, so the same delegate sees the new script through its forwarder. The commit
  // is now accepted and there are no changes, which leaves the save count at 0.
  store = ScriptedStore{};
  alerts = RecordingAlerts{};
  delegate.save();  // nothing changed: nothing saved
  EXPECT_EQ(store.saves, 0);
  EXPECT_TRUE(alerts.errors.empty());
}

// Four threads ask for the container at the same time. The factory must run once, with the
// expected name, and all callers must get the same object.
TEST_F(AppDelegateTest, container_is_made_once_by_name_from_any_thread) {
  AppDelegate delegate = makeDelegate();
  std::atomic<DataStore*> seen[4] = {};
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&] { slot = &delegate.persistentContainer(); });
  // All threads are joined before storeNames is read, as that vector has no lock of its own.
  for (auto& t : threads) t.join();
  EXPECT_EQ(storeNames, std::vector<std::string>{"Bnthvxdl"});
  for (auto& slot : seen) EXPECT_EQ(slot.load(), seen[0].load());
}

TEST(AppDelegateDeathTest, unloadable_store_logs_and_aborts) {
  // This style runs the test binary again for the child instead of only forking, which suits a
  // program whose other tests start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RecordingAlerts alerts;
  // EXPECT_DEATH matches the child's standard error, so the log is sent there first. That happens
  // inside the statement and leaves the parent's logging as it was. The pattern joins the load
  // error, "model missing", and the store's user info, "details".
  EXPECT_DEATH(
      {
        setLogToStderr(true);
        AppDelegate delegate(
            [](const std::string&) {
              auto store = std::make_unique<ScriptedStore>();
              store->loadError = "model missing";
              return store;
            },
            alerts);
        delegate.persistentContainer();
      },
      "Unresolved error model missing, details");
}

}  // namespace
}  // namespace bx
