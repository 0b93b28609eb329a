#pragma once
// The controller of the single window: it composes the link (serial port,
// receive loop, the link engine, discovery) with the window, holds the
// lists behind the two index tables and runs the window's life cycle. It
// knows the window only through the Window seam, so the same controller
// runs the Qt window, the console of the CLI and the recording window of the
// tests. The link's state is the engine's; the controller reads its
// snapshot and switches the controls from it, after every event.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/batch_download.h"
#include "app/control_rules.h"
#include "app/window.h"
#include "link/serial_port.h"
#include "logbook/instrument_store.h"
#include "platform/main_loop.h"
#include "protocol/receive_loop.h"
#include "session/link_engine.h"
#include "session/link_snapshot.h"

namespace bx {

class UsbRegistry;
class UsbDiscovery;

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
  std::function<void(const Outcome&)> downloadEnded;
  // The port closed under the link (hang-up, read error), on the main
  // thread, after the controller has handled it as the instrument gone.
  std::function<void()> linkClosed;
  // Where the Downloads folder is; by default the user's.
  std::function<std::string()> downloadsFolder;
  // Every batch that ended, after its summary was shown (main thread).
  std::function<void(const BatchReport&)> batchEnded;
};

class ViewController : public WindowDelegate, private LinkEngineListener {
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

  // Serial channel: called by discovery on its worker thread.
  std::string openSerialPort(const std::string& path, unsigned baud);
  bool portReady() const;
  bool deviceExists() const { return deviceExist.load() != 0; }

  // The 1-second driver tick.
  void timer2Call();

  // The link as the front ends see it (main thread).
  LinkSnapshot snapshot() const { return engine_.snapshot(); }
  LinkEngine& engine() { return engine_; }
  const LinkEngine& engine() const { return engine_; }
  const DataPaths& paths() const { return engine_.paths(); }
  // Any thread: the controls are derived again on the main thread.
  void linkChanged();
  // The one place the controls are switched: from the snapshot, the lists
  // and the batch, after every event on the main thread.
  void applyControls();

  // The index lists.
  int rowCount(TableId table) const;
  std::string rowText(TableId table, int row) const;
  // The instrument's number of the row; -1 when the row is not in the list.
  int rowNumber(TableId table, int row) const;
  int selectedRow(TableId table) const;
  void selectRow(TableId table, int row);

  // Folders and messages (main thread).
  bool CreateFolder();
  void messageBox(const std::string& text);
  void SetIndexSearchDatatime();

  // Posted tasks carry the controller's liveness: one that runs after the
  // controller is gone does nothing.
  void post(std::function<void()> task);

  // Where the receive loop hands complete replies; a fuzz harness drives a
  // loop of its own into it, on its own thread, without device or port.
  ReceiveSink& receiveSink() { return engine_.receiveSink(); }

  SerialPort& port() { return port_; }
  Window& window() { return window_; }
  MainLoop& loop() { return loop_; }
  const ControllerOptions& options() const { return options_; }

  bool closingReplyPending() const { return engine_.closingReplyPending(); }
  bool linkAtRest() const { return engine_.linkAtRest(); }
  bool isTimer1Running() const { return engine_.isTimer1Running(); }
  // The value the last tick gave the shell; processingNow() is the live one.
  bool isProcessing() const { return isProcessing_; }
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
  void batchDownloadEnded(const Outcome& outcome);
  std::unique_ptr<BatchDownload> batch_;
  // What the folder step said when a press made no folders.
  std::string folderFailure_;
  // After every event on the main thread: a batch takes its next step, and
  // the controls are switched from the snapshot.
  void afterEvent();
  bool progressHiddenBeforeBatch_ = true;
  // The count beside the bar while a batch runs ("" for none).
  std::string batchProgressText_;

  std::vector<RowFile> voiceRowFiles_;
  std::vector<RowFile> logRowFiles_;

 private:
  // LinkEngineListener.
  void eventHandled() override { afterEvent(); }
  void message(const std::string& text) override { messageBox(text); }
  void listCleared(TableId table) override;
  void UpdateVoiceIndex(std::vector<ListRow> rows) override;
  void AddDiveLogIndex(ListRow row) override;
  void diveWalkEnded() override;
  void downloadEnded(const Outcome& outcome) override;
  void identified(const Identity& identity) override;
  void portLost() override;

  void markSaved(TableId table, const std::string& path);
  // The download buttons' flows, before the controls are switched again.
  void pressDownloadVoice();
  void pressDownloadLog();
  void appendRow(TableId table, ListRow row);
  void reloadRows(TableId table);
  void checkAlreadyAttached();
  TableView& tableView(TableId table) const;

  Window& window_;
  MainLoop& loop_;
  ControllerOptions options_;
  // Reset first on destruction; tasks hold the weak side. The weak copy is
  // never written after construction, so any thread may copy it.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  const std::weak_ptr<int> aliveWeak_ = alive_;
  SerialPort port_;
  LinkEngine engine_;
  ReceiveLoop receiveLoop_;
  InstrumentStore instruments_;  // the identified instrument, remembered beside the downloads
  std::unique_ptr<UsbDiscovery> discovery_;
  std::thread discoveryStarter_;
  MainLoop::TimerId timer2_ = 0;
  MainLoop::TimerId appearTimer_ = 0;
  ControlsApplier controls_;
  int appearChecks_ = 0;
  bool isProcessing_ = false;
};

}  // namespace bx
