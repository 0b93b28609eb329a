#include "desktop/qt_shell.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QEvent>
#include <QMenuBar>
#include <QSessionManager>

#include "platform/localized.h"
#include "platform/log.h"
#include "desktop/about_box.h"
#include "desktop/message_box.h"
#include "desktop/qt_window.h"
#include "desktop/simulation.h"
#include "desktop/ui_text.h"

namespace bx {

namespace {
QString text(const char* key) { return QString::fromStdString(localized(key)); }
}  // namespace

bool QtShellAlerts::presentError(const std::string& error) {
  runMessageBox(window_, {.objectName = QStringLiteral("errorBox"),
                          .title = messageBoxTitle(),
                          .icon = QMessageBox::Warning,
                          .text = QString::fromStdString(error),
                          .buttons = {QStringLiteral("OK")}});
  // There is no recovery to offer: the error is never dealt with here.
  return false;
}

int QtShellAlerts::runAlert(const std::string& message, const std::string& informative,
                            const std::vector<std::string>& buttons) {
  QStringList titles;
  for (const std::string& button : buttons) titles << QString::fromStdString(button);
  const int pressed = runMessageBox(window_, {.objectName = QStringLiteral("alertBox"),
                                              .title = messageBoxTitle(),
                                              .icon = QMessageBox::Warning,
                                              .text = QString::fromStdString(message),
                                              .informative = QString::fromStdString(informative),
                                              .buttons = titles});
  return pressed < 0 ? kAlertSecondButtonReturn : kAlertFirstButtonReturn + pressed;
}

QtShell::QtShell(QtWindow& window, Options options)
    : window_(window),
      options_(std::move(options)),
      ownAlerts_(options_.alerts ? nullptr : std::make_unique<QtShellAlerts>(window)),
      delegate_(options_.makeStore, options_.alerts ? *options_.alerts : *ownAlerts_) {
  if (!options_.terminate) options_.terminate = [](int status) { QCoreApplication::exit(status); };
  window_.setCloseHandler([this] { return windowShouldClose(); });
  // Quitting is ours to decide, not Qt's when the last window goes.
  qApp->setQuitOnLastWindowClosed(false);
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& m) { commitData(m); });

  QMenu* file = window_.menuBar()->addMenu(text("menu_file"));
  save_ = file->addAction(text("menu_save"), this, [this] {
    delegate_.save();
    // Downloads are saved as they end; the action says so rather than
    // doing nothing to be seen.
    window_.showStatus(text("status_saved"));
  });
  save_->setShortcut(QKeySequence::Save);
  file->addSeparator();
  quit_ = file->addAction(text("menu_quit"), this, [this] { requestQuit(); });
  quit_->setShortcut(QKeySequence::Quit);
  quit_->setMenuRole(QAction::QuitRole);

  window_.addDownloadMenu();

  if (SimulatedPlug* simulation = options_.simulation) {
    QMenu* instrument = window_.menuBar()->addMenu(text("menu_instrument"));
    plug_ = instrument->addAction(text("menu_plug_simulator"), this, [this, simulation] {
      const std::string error = simulation->plug();
      if (!error.empty()) log(LogLevel::Info, "simulated instrument: %s", error.c_str());
      updateSimulationActions();
    });
    unplug_ = instrument->addAction(text("menu_unplug_simulator"), this, [this, simulation] {
      simulation->unplug();
      updateSimulationActions();
    });
    updateSimulationActions();
  }

  QMenu* help = window_.menuBar()->addMenu(text("menu_help"));
  if (!options_.openUrl) options_.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  openDownloads_ = help->addAction(text("menu_open_downloads"), this, [this] {
    const std::string folder = options_.downloadsFolder ? options_.downloadsFolder() : std::string();
    open(QUrl::fromLocalFile(QString::fromStdString(folder)), shownPath(folder));
  });
  openDownloads_->setObjectName(QStringLiteral("action_open_downloads"));
  openManual_ = help->addAction(text("menu_open_manual"), this, [this] {
    // The README the package installs, else the manual page.
    const QString readme = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/doc/bnthvxdl/README.md");
    if (QFileInfo(readme).isFile()) {
      open(QUrl::fromLocalFile(QFileInfo(readme).canonicalFilePath()), readme);
    } else {
      open(QUrl(QStringLiteral("man:bnthvxdl(1)")), QStringLiteral("man bnthvxdl"));
    }
  });
  openManual_->setObjectName(QStringLiteral("action_open_manual"));
  help->addSeparator();
  about_ = help->addAction(text("menu_about"), this, [this] { showAboutBox(window_); });
  about_->setMenuRole(QAction::AboutRole);
}

QtShell::~QtShell() {
  window_.setCloseHandler(nullptr);
  qApp->removeEventFilter(this);
}

void QtShell::open(const QUrl& url, const QString& shown) {
  if (!url.isEmpty() && options_.openUrl(url)) return;
  log(LogLevel::Warning, "could not open %s", url.toString().toUtf8().constData());
  window_.messageBox(text("open_failed").arg(shown).toStdString());
}

void QtShell::updateSimulationActions() {
  if (!options_.simulation) return;
  plug_->setEnabled(!options_.simulation->plugged());
  unplug_->setEnabled(options_.simulation->plugged());
}

void QtShell::terminate() {
  delegate_.applicationWillTerminate();
  options_.terminate(0);
}

void QtShell::requestQuit() {
  // The controller refuses (and says why) while a batch runs.
  WindowDelegate* controller = window_.delegate();
  if (controller && !controller->windowShouldClose()) return;
  if (delegate_.applicationShouldTerminate() == TerminateReply::TerminateNow) terminate();
}

bool QtShell::windowShouldClose() {
  WindowDelegate* controller = window_.delegate();
  if (controller && !controller->windowShouldClose()) return false;
  // Closing the last window quits. A window that closed while the
  // application stayed would leave nothing to bring it back with, so the
  // window stays open whenever quitting is refused.
  if (!delegate_.applicationShouldTerminateAfterLastWindowClosed()) return false;
  if (delegate_.applicationShouldTerminate() != TerminateReply::TerminateNow) return false;
  terminate();
  return true;
}

bool QtShell::eventFilter(QObject* watched, QEvent* event) {
  // The desktop's quit request (and QCoreApplication::quit) arrives as a
  // Quit event; it goes through the delegate like the Quit action.
  if (watched == qApp && event->type() == QEvent::Quit) {
    requestQuit();
    return true;
  }
  return false;
}

void QtShell::commitData(QSessionManager& manager) {
  // The session is ending: refuse while a voice clip is being downloaded.
  if (manager.allowsInteraction()) {
    if (delegate_.applicationShouldTerminate() != TerminateReply::TerminateNow) {
      manager.cancel();
    }
    manager.release();
  }
}

}  // namespace bx
