#pragma once
// The application shell on Qt: carries the AppDelegate's answers out. Every
// road to quitting (closing the window, the Quit action, the desktop's quit
// request or session end) asks the same delegate, so none of them ends the
// application during a voice download. The menu holds Save and Quit and,
// with a simulated instrument, Plug and Unplug; the Help menu the About box.
#include <QObject>
#include <functional>
#include <memory>

#include "app/app_delegate.h"

class QAction;
class QUrl;
class QSessionManager;

namespace bx {

class QtWindow;
class SimulatedPlug;

// Modal alerts of the shell, run through the window so that the timers are
// held back while one is open.
class QtShellAlerts : public ShellAlerts {
 public:
  explicit QtShellAlerts(QtWindow& window) : window_(window) {}
  bool presentError(const std::string& error) override;
  int runAlert(const std::string& message, const std::string& informative,
               const std::vector<std::string>& buttons) override;

 private:
  QtWindow& window_;
};

class QtShell : public QObject {
 public:
  struct Options {
    // The data store; by default one that never has changes.
    AppDelegate::StoreFactory makeStore;
    // Alerts; by default QtShellAlerts on the window.
    ShellAlerts* alerts = nullptr;
    // Ends the application; by default QCoreApplication::exit.
    std::function<void(int)> terminate;
    // Adds the Plug and Unplug actions for it.
    SimulatedPlug* simulation = nullptr;
    // The folder the downloads go to, for Help > Open the Downloads Folder.
    std::function<std::string()> downloadsFolder;
    // Opens a file or folder in the desktop's application for it; by
    // default QDesktopServices::openUrl.
    std::function<bool(const QUrl&)> openUrl;
  };

  QtShell(QtWindow& window, Options options);
  ~QtShell() override;

  AppDelegate& appDelegate() { return delegate_; }
  void applicationDidFinishLaunching() { delegate_.applicationDidFinishLaunching(); }

  // The Quit action and the desktop's quit request.
  void requestQuit();
  // Whether the window may close; closing it quits the application.
  bool windowShouldClose();

  QAction* saveAction() const { return save_; }
  QAction* quitAction() const { return quit_; }
  QAction* plugAction() const { return plug_; }
  QAction* unplugAction() const { return unplug_; }
  QAction* aboutAction() const { return about_; }
  QAction* openDownloadsAction() const { return openDownloads_; }
  QAction* openManualAction() const { return openManual_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void commitData(QSessionManager& manager);
  void terminate();
  void updateSimulationActions();

  QtWindow& window_;
  Options options_;
  std::unique_ptr<QtShellAlerts> ownAlerts_;
  AppDelegate delegate_;
  QAction* save_ = nullptr;
  QAction* quit_ = nullptr;
  QAction* plug_ = nullptr;
  QAction* unplug_ = nullptr;
  QAction* about_ = nullptr;
  QAction* openDownloads_ = nullptr;
  QAction* openManual_ = nullptr;
  void open(const QUrl& url, const QString& shown);
};

}  // namespace bx
