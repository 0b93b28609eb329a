#pragma once
// The controller of the single window: it owns the link (serial port,
// receive loop, timers, discovery), the lists behind the two index tables
// and every control. It knows the window only through the Window seam, so
// the same controller runs the Qt window, the console of the CLI and the
// recording window of the tests.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/serial_port.h"
#include "platform/main_loop.h"
#include "platform/window.h"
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

// What a download came to, for front ends that wait on it (the CLI).
struct DownloadOutcome {
  enum Kind { Voice, Log } kind = Voice;
  bool saved = false;
  std::string path;  // the file written, when saved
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
  // Where the Downloads folder is; by default the user's.
  std::function<std::string()> downloadsFolder;
};

class ViewController : public WindowDelegate, private ReceiveHandlers {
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

  // Serial channel.
  std::string openSerialPort(const std::string& path, unsigned baud);
  bool writeString(std::string_view command);
  void Reconnect();

  // The 1-second driver tick.
  void timer2Call();

  // Controls; callable from any thread (they post themselves to the main thread).
  void DisableButtonControl();
  void DisableButtonControlMain();
  void EnableComboBoxVoiceIndex(bool enable);
  void EnableButtonDownloadVoice(bool enable);
  void EnableComboBoxLogIndex(bool enable);
  void EnableButtonDownloadLog(bool enable);
  // The fixed step that switches the controls back on after a transfer.
  void reEnableControls();
  // The search range and the reconnect button, from any thread.
  void enableSearchRangeAndReconnect();
  void UpdateVoiceIndex();
  void AddDiveLogIndex(std::string itemText, int number);

  // Folders and messages (main thread).
  bool CreateFolder();
  void messageBox(const std::string& text);
  // From any thread: shows the message on the main thread.
  void postMessageBox(std::string text);
  void SetIndexSearchDatatime();

  // Voice download (main thread).
  void DownloadVoiceData();
  void timer1Start();
  void stopTimer1();
  void timer1Call();
  void CloseVoiceBinary();
  void MakeWaveFile();

  // Run on the main thread now, or post there.
  void onMain(std::function<void()> task);
  void notifyDownloadEnded(const DownloadOutcome& outcome);

  SharedState& state() { return state_; }
  SerialPort& port() { return port_; }
  Window& window() { return window_; }
  MainLoop& loop() { return loop_; }
  const ControllerOptions& options() const { return options_; }

  // True from a closing "#detail" until its reply has come in: the link is
  // not at rest before then, or the reply would land inside the next payload.
  bool closingReplyPending() const { return closingReplyPending_.load(); }
  void sendClosingDetail();
  // The controls come back on before the reply to a closing "#detail" is
  // in; a command sent then would have that reply land in its payload. A
  // user action taken in that moment runs once the reply is in, or after
  // half a second without it (the reply is then taken as lost). Returns
  // false when the action was deferred (call again later), true to go ahead.
  bool linkQuietFor(std::function<void()> retry);
  bool isTimer1Running() const { return timer1_ != 0; }
  bool isProcessing() const { return isProcessing_; }

  // Fields of the controller.
  std::vector<std::string> items_voice_index;
  std::vector<int> items_voice_index_number;
  std::vector<std::string> items_log_index;
  std::vector<int> items_log_index_number;
  std::atomic<int> deviceExist{0};
  std::atomic<bool> initialRunning{false};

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
  void disconnectAndDisable();

  Window& window_;
  MainLoop& loop_;
  ControllerOptions options_;
  SharedState state_;
  SerialPort port_;
  ReceiveLoop receiveLoop_;
  std::unique_ptr<VoiceIndex> voiceIndex_;
  std::unique_ptr<VoiceDownload> voiceDownload_;
  std::unique_ptr<DiveLogIndex> diveLogIndex_;
  std::unique_ptr<DiveLogDownload> diveLogDownload_;
  std::unique_ptr<UsbDiscovery> discovery_;
  std::thread discoveryStarter_;
  MainLoop::TimerId timer1_ = 0;
  MainLoop::TimerId timer2_ = 0;
  MainLoop::TimerId appearTimer_ = 0;
  MainLoop::TimerId quietTimer_ = 0;
  int quietWaitedMs_ = 0;
  int appearChecks_ = 0;
  std::atomic<bool> closingReplyPending_{false};
  bool isProcessing_ = false;
};

}  // namespace bx
