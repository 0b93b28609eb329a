#pragma once
// The application shell without the toolkit: whether the application may
// quit, the save action and the application data store. The store holds
// nothing of the application's own; it takes part only in saving and in the
// quit flow. The toolkit layer asks this object and carries out its answers.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace bx {

// The main context of the data store.
class DataStore {
 public:
  virtual ~DataStore() = default;
  // Loads the stores; "" on success, else the error (and its details).
  virtual std::string load(std::string& userInfo) = 0;
  // false when pending edits cannot be committed.
  virtual bool commitEditing() = 0;
  virtual bool hasChanges() const = 0;
  // "" on success, else the error.
  virtual std::string save() = 0;
};

// The store the application uses: it never has changes.
class EmptyDataStore : public DataStore {
 public:
  std::string load(std::string&) override { return ""; }
  bool commitEditing() override { return true; }
  bool hasChanges() const override { return false; }
  std::string save() override { return ""; }
};

// What the shell shows; all modal.
class ShellAlerts {
 public:
  virtual ~ShellAlerts() = default;
  // Shows the error; true when the user's choice dealt with it.
  virtual bool presentError(const std::string& error) = 0;
  // Message text, informative text and buttons in order; returns the code of
  // the button pressed: 1000 for the first, 1001 for the second, ...
  virtual int runAlert(const std::string& message, const std::string& informative,
                       const std::vector<std::string>& buttons) = 0;
};

inline constexpr int kAlertFirstButtonReturn = 1000;
inline constexpr int kAlertSecondButtonReturn = 1001;

enum class TerminateReply { TerminateCancel = 0, TerminateNow = 1 };

class AppDelegate {
 public:
  // Makes the store named name; called once, on first use.
  using StoreFactory = std::function<std::unique_ptr<DataStore>(const std::string& name)>;

  AppDelegate(StoreFactory makeStore, ShellAlerts& alerts);

  void applicationDidFinishLaunching() { isProcessing_ = false; }
  void applicationWillTerminate() {}
  bool applicationSupportsSecureRestorableState() const { return true; }

  // Made on first use, from any thread. A store that cannot be loaded ends
  // the process abnormally.
  DataStore& persistentContainer();

  void save();
  TerminateReply applicationShouldTerminate();
  bool applicationShouldTerminateAfterLastWindowClosed() const { return !isProcessing(); }
  bool windowShouldClose() const { return !isProcessing(); }

  // The live answer when a source is set (the controller's state), else the
  // value the last tick wrote: a quit right after a download starts or ends
  // must not read a second-old value.
  bool isProcessing() const { return processingSource_ ? processingSource_() : isProcessing_; }
  void setIsProcessing(bool processing) { isProcessing_ = processing; }
  void setProcessingSource(std::function<bool()> source) { processingSource_ = std::move(source); }

 private:
  StoreFactory makeStore_;
  ShellAlerts& alerts_;
  std::mutex containerMutex_;
  std::unique_ptr<DataStore> container_;
  bool isProcessing_ = false;
  std::function<bool()> processingSource_;
};

}  // namespace bx
