#pragma once
// The controller of the single window: it composes the link (serial port,
// receive loop, timers, discovery) with the subsystems that use it, holds
// the lists behind the two index tables and runs the window's life cycle.
// The subsystems see it only as their LinkSession; it knows the window only
// through the Window seam, so the same controller runs the Qt window, the
// console of the CLI and the recording window of the tests.
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/batch_download.h"
#include "app/control_rules.h"
#include "link/serial_port.h"
#include "logbook/instrument_store.h"
#include "platform/main_loop.h"
#include "app/window.h"
#include "protocol/driver_tick.h"
#include "protocol/identification_replies.h"
#include "protocol/link_session.h"
#include "protocol/link_snapshot.h"
#include "protocol/receive_loop.h"
#include "protocol/shared_state.h"

namespace bx {

class UsbRegistry;
class UsbDiscovery;
class VoiceIndex;
class VoiceDownload;
class DiveLogIndex;
class DiveLogDownload;

struct CalendarDay {
  int year = 0;
  int month = 0;
  int day = 0;
};

struct ControllerOptions {
  // Today's date in the user's calendar; injectable for tests.
  std::function<CalendarDay()> today;
  // Discovery runs when a registry is given.
  UsbRegistry* registry = nullptr;
  uint16_t vendorId = BX_USB_VENDOR_ID;
  uint16_t productId = BX_USB_PRODUCT_ID;
  int discoveryPauseMs = 1000;
  // The window leaves an instrument attached before start-up alone (and
  // says so); a command-line user plugs in first, so the CLI examines it.
  bool examineAttachedAtStartup = false;
  // The application delegate's isProcessing, written on every tick.
  std::function<void(bool)> setIsProcessing;
  // Every finished download, on the main thread.
  std::function<void(const DownloadOutcome&)> downloadEnded;
  // The port closed under the link (hang-up, read error), on the main
  // thread, after the controller has handled it as the instrument gone.
  std::function<void()> linkClosed;
  // Where the Downloads folder is; by default the user's.
  std::function<std::string()> downloadsFolder;
  // Every batch that ended, after its summary was shown (main thread).
  std::function<void(const BatchReport&)> batchEnded;
};

class ViewController : public WindowDelegate, public LinkSession, private ReceiveHandlers {
 public:
  ViewController(Window& window, MainLoop& loop, ControllerOptions options = {});
  ~ViewController() override;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // Life cycle of the window.
  void viewDidLoad();
  void viewWillAppear();
  void viewDidAppear();

  // WindowDelegate.
  int numberOfRowsInTableView(TableId table) override;
  std::string objectValueForTableColumn(TableId table, int row) override;
  bool shouldEditTableColumn(TableId table, int row) override;
  void tableViewSelectionDidChange(TableId table) override;
  void comboBoxSelectionDidChange() override;
  void action_button_reconnect() override;
  void action_button_download_voice() override;
  void action_button_download_log() override;
  bool windowShouldClose() override;
  std::string savedFilePath(TableId table, int row) override;
  // The file a row's download writes, saved or not; "" for no such row.
  std::string rowFilePath(TableId table, int row);

  // Serial channel.
  std::string openSerialPort(const std::string& path, unsigned baud);
  bool writeString(std::string_view command) override;
  bool portReady() const override;
  void Reconnect() override;
  bool deviceExists() const override { return deviceExist.load() != 0; }

  // The 1-second driver tick.
  void timer2Call();

  // The link as the front ends see it (main thread).
  LinkSnapshot snapshot() const;
  // Any thread: the controls are derived again on the main thread.
  void linkChanged() override;
  // The one place the controls are switched: from the snapshot, the lists
  // and the batch, after every event on the main thread.
  void applyControls();
  void showProgress(bool shown) override;
  void setProgress(double percent) override;
  void setProgressStatus(const std::string& text) override;
  void setIdentity(IdentityField field, std::string text) override;
  void showConnectedLayout() override;
  void showDisconnected() override;

  // The link failing.
  void linkFailed(const char* reasonKey) override;
  void instrumentGone() override;
  void replyTimedOut() override;

  // The index lists.
  int rowCount(TableId table) const override;
  std::string rowText(TableId table, int row) const override;
  int rowNumber(TableId table, int row) const override;
  void clearRows(TableId table) override;
  void appendRow(TableId table, std::string text, int number, std::string filePath) override;
  void reloadRows(TableId table) override;
  int selectedRow(TableId table) const override;
  void selectRow(TableId table, int row) override;

  // Folders and messages (main thread).
  bool CreateFolder() override;
  void messageBox(const std::string& text) override;
  void postMessageBox(std::string text) override;
  void SetIndexSearchDatatime();

  // Voice download (main thread).
  void DownloadVoiceData() override;
  void timer1Start() override;
  void stopTimer1() override;
  void timer1Call();
  void CloseVoiceBinary();
  void MakeWaveFile();

  // Posted tasks carry the controller's liveness: one that runs after the
  // controller is gone does nothing.
  void post(std::function<void()> task) override;
  void onMain(std::function<void()> task) override;
  void notifyDownloadEnded(const DownloadOutcome& outcome) override;

  // Where the receive loop hands complete replies; a fuzz harness drives a
  // loop of its own into it, on its own thread, without device or port.
  ReceiveHandlers& receiveHandlers() { return *this; }

  SharedState& state() override { return state_; }
  SerialPort& port() { return port_; }
  Window& window() { return window_; }
  MainLoop& loop() { return loop_; }
  const ControllerOptions& options() const { return options_; }

  // True from a closing "#detail" until its reply has come in: the link is
  // not at rest before then, or the reply would land inside the next payload.
  bool closingReplyPending() const override { return closingReplyPending_.load(); }
  void sendClosingDetail() override;
  bool linkQuietFor(WaitingAction action, std::function<void()> retry) override;
  bool linkAtRest() const override;
  bool isTimer1Running() const { return timer1_ != 0; }
  // The value the last tick gave the shell; processingNow() is the live one.
  bool isProcessing() const { return isProcessing_; }
  // A voice clip is being fetched from an attached instrument: quitting or
  // closing the window now would leave a partial raw file.
  bool processingNow() const;

  // ---- "Download all new" (view_controller_batch.cpp)
  void action_button_download_all_voice() override;
  void action_button_download_all_log() override;
  void action_download_all_new() override;
  void action_button_stop_batch() override;
  // The rows of a list, in list order: those without a saved file, or all.
  // The marks are looked up again first: files may have come or gone.
  std::vector<BatchItem> batchItems(TableId table, bool onlyUnsaved);
  // Runs the items one after another (once the reply to a closing "#detail"
  // is in); false when a batch already runs or the link is busy.
  bool startBatch(std::vector<BatchItem> items);
  bool batchRunning() const { return batch_ && batch_->running(); }
  // Ends the batch after the item in flight.
  void stopBatch();
  // The link went: a running batch ends now with its summary.
  void batchLinkLost();

  // Saved marks: looks up which rows' files are on disk and tells the window
  // of the rows whose mark changed; onlyNewRows looks up the rows added
  // since the last look only.
  void refreshSavedMarks(TableId table, bool onlyNewRows = false);
  // Called with the table whose marks changed, after the window was told.
  void setSavedMarksListener(std::function<void(TableId)> listener) { savedMarksListener_ = std::move(listener); }

  // Fields of the controller.
  std::vector<std::string> items_voice_index;
  std::vector<int> items_voice_index_number;
  std::vector<std::string> items_log_index;
  std::vector<int> items_log_index_number;
  std::atomic<int> deviceExist{0};
  std::atomic<bool> initialRunning{false};

 private:
  // Beside each list row: the path its download writes, and whether that
  // file was on disk when the marks were last looked up.
  struct RowFile {
    std::string path;
    bool saved = false;
    bool looked = false;
  };
  std::vector<RowFile>& rowFiles(TableId table) { return table == TableId::Voice ? voiceRowFiles_ : logRowFiles_; }
  const std::vector<RowFile>& rowFiles(TableId table) const {
    return table == TableId::Voice ? voiceRowFiles_ : logRowFiles_;
  }
  void setUpBatchControls();
  void batchFinished(const BatchReport& report);
  // While a batch runs, the flows' messages give way to its summary.
  bool batchTakesMessage(const std::string& text);
  void batchDownloadEnded(const DownloadOutcome& outcome);
  std::unique_ptr<BatchDownload> batch_;
  // What the folder step said when a press made no folders.
  std::string folderFailure_;
  // After every event on the main thread: a batch takes its next step, and
  // the controls are switched from the snapshot.
  void afterEvent();
  bool progressHiddenBeforeBatch_ = true;

  std::vector<RowFile> voiceRowFiles_;
  std::vector<RowFile> logRowFiles_;
  std::function<void(TableId)> savedMarksListener_;

 private:
  // ReceiveHandlers: called on the receive thread.
  void kindReply(std::string_view bytes) override;
  void detailReply(std::string_view text) override;
  void gserReply(std::string_view text) override;
  void cdcwaitReply(std::string_view text) override;
  void otherReply(std::string_view text) override;
  void voiceIndex(std::string_view bytes) override;
  void voiceData(const uint8_t* bytes, size_t size) override;
  void logHistory(const uint8_t* record32) override;
  void logBlock(const std::vector<uint8_t>& block) override;

  void checkAlreadyAttached();
  // The receive loop of one open port ended.
  void receiveLoopEnded(int generation);
  // Back to "nothing in flight" after a failure: the flags of the index load
  // and of transfers cleared, the controls off; Reconnect stays on while the
  // port is open.
  void enterFailedState();
  // Ends a transfer that the link can no longer finish, with its message.
  void endTransfersInFlight(const char* messageKey);
  void armClosingReplyTimer();
  // The reply to the closing "#detail" is in, or taken as lost.
  void closingReplySettled();
  // Runs the actions that waited for the link, in order, while it is at rest.
  void runWaitingActions();
  TableView& tableView(TableId table) const;

  Window& window_;
  MainLoop& loop_;
  ControllerOptions options_;
  // Reset first on destruction; tasks hold the weak side. The weak copy is
  // never written after construction, so any thread may copy it.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  const std::weak_ptr<int> aliveWeak_ = alive_;
  SharedState state_;
  SerialPort port_;
  ReceiveLoop receiveLoop_;
  DriverTick driverTick_;
  IdentificationReplies identification_;
  InstrumentStore instruments_;  // the identified instrument, remembered beside the downloads
  std::unique_ptr<VoiceIndex> voiceIndex_;
  std::unique_ptr<VoiceDownload> voiceDownload_;
  std::unique_ptr<DiveLogIndex> diveLogIndex_;
  std::unique_ptr<DiveLogDownload> diveLogDownload_;
  std::unique_ptr<UsbDiscovery> discovery_;
  std::thread discoveryStarter_;
  MainLoop::TimerId timer1_ = 0;
  // While the transfers a lost link cut short are ended: the text id they
  // end with instead of the plain failure.
  std::string lossMessageId_;
  MainLoop::TimerId timer2_ = 0;
  MainLoop::TimerId appearTimer_ = 0;
  MainLoop::TimerId closingReplyTimer_ = 0;
  // User actions taken while the link was not at rest, in order; one per
  // kind of action (the same action again replaces its entry).
  struct Waiting {
    WaitingAction action;
    std::function<void()> run;
  };
  std::deque<Waiting> waitingActions_;
  Identity identity_;
  // The instrument went away (rather than failed): Reconnect cannot help.
  bool gone_ = false;
  ControlsApplier controls_;
  bool runningWaitingAction_ = false;
  // Bumped for every port opened: a late end of an earlier port's loop is
  // told apart from the end of the current one.
  std::atomic<int> linkGeneration_{0};
  int appearChecks_ = 0;
  std::atomic<bool> closingReplyPending_{false};
  bool isProcessing_ = false;
};

}  // namespace bx
