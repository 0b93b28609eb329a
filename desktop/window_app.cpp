#include "desktop/window_app.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <vector>

#include "app/folders.h"
#include "app/port_path_watch.h"
#include "app/staging_sweep.h"
#include "registry/host_registry.h"
#include "platform/log.h"
#include "desktop/font_warm_up.h"
#include "desktop/qt_translations.h"
#include "desktop/simulation.h"
#include "desktop/ui_text.h"
#include "translations/translations.h"
#include "platform/termination_signals.h"
#include "sim/instrument.h"

namespace bx {

std::string windowUsage() {
  return "usage: bnthvxdl [--simulate [--trip] | --port PATH] [--vendor-id HEX] [--product-id HEX] [--verbose]\n"
         "                [--version] [--help]\n"
         "Shows the instrument's voice clips and dive logs and saves the ones chosen.\n" +
         sharedOptionsHelp() + "With --simulate, the Instrument menu unplugs and plugs the simulated instrument.\n";
}

bool displayNamed(std::string& reason) {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  // A chosen platform (offscreen, a named display plugin) is tried as it is.
  if (set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return true;
  reason =
      "no display: neither DISPLAY nor WAYLAND_DISPLAY is set; without a desktop use bnthvxdl-cli, "
      "or run the window under xvfb-run";
  return false;
}

namespace {
// Calls back once a window is first on screen with its content: the first
// expose paints the window before control is back in the event loop.
class ShownProbe : public QObject {
 public:
  ShownProbe(QWindow* window, std::function<void()> shown) : QObject(window), shown_(std::move(shown)) {
    window->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && shown_ && static_cast<QWindow*>(watched)->isExposed()) {
      QTimer::singleShot(0, this, std::move(shown_));
      shown_ = nullptr;
    }
    return false;
  }

 private:
  std::function<void()> shown_;
};
}  // namespace

WindowApp::WindowApp(Options options) : options_(std::move(options)), loop_(options_.loop), window_(&loop_) {
  if (options_.simulator) {
    simulation_ = std::make_unique<SimulatedPlug>(loop_, std::move(options_.simulator));
  } else if (options_.port) {
    simulation_ = std::make_unique<SimulatedPlug>(loop_, *options_.port);
  } else {
    hostRegistry_ = createHostRegistry(loop_);
  }
  QtShell::Options shellOptions = std::move(options_.shell);
  if (!shellOptions.downloadsFolder) {
    shellOptions.downloadsFolder = [this] {
      const std::string voice = controller_ ? controller_->paths().voiceFolder : std::string();
      return voice.empty() ? voice : std::filesystem::path(voice).parent_path().string();
    };
  }
  // Only the simulator can be plugged again: a given node is not ours.
  if (simulation_ && simulation_->instrument()) shellOptions.simulation = simulation_.get();
  shell_ = std::make_unique<QtShell>(window_, std::move(shellOptions));

  ControllerOptions controllerOptions = std::move(options_.controller);
  controllerOptions.registry = simulation_ ? &simulation_->registry() : hostRegistry_.get();
  controllerOptions.setIsProcessing = [this](bool processing) { shell_->appDelegate().setIsProcessing(processing); };
  controllerOptions.downloadEnded = [this, next = std::move(controllerOptions.downloadEnded)](const Outcome& outcome) {
    if (diveView_) diveView_->downloadEnded(outcome);
    if (next) next(outcome);
  };
  // The watch of a --port node looks again once the link on it is lost.
  controllerOptions.linkClosed = [this, next = std::move(controllerOptions.linkClosed)] {
    if (portWatch_) portWatch_->linkLost();
    if (next) next();
  };
  controller_ = std::make_unique<ViewController>(window_, loop_, std::move(controllerOptions));
  shell_->appDelegate().setProcessingSource([this] { return controller_ && controller_->processingNow(); });
  // The logbook's tab is there from the first frame (put in at launch: a
  // tab measures its title); its page comes with the dive view.
  logbookPage_ = new QWidget;
  logbookPage_->setObjectName(QStringLiteral("logbook_page"));
  new QVBoxLayout(logbookPage_);
  logbookPage_->layout()->setContentsMargins(0, 0, 0, 0);
  if (options_.port) {
    // A node that goes away and comes back is a new instrument on it.
    portWatch_ = std::make_unique<PortPathWatch>(
        loop_, *options_.port, [this] { simulation_->unplug(); },
        [this] {
          const std::string error = simulation_->plug();
          if (!error.empty()) log(LogLevel::Info, "serial node %s: %s", options_.port->c_str(), error.c_str());
        },
        [this] { return controller_ && controller_->portReady(); });
  }
}

// Neither is in the first frame (the dive pane shows with the lists, the
// logbook on its own tab), and together they cost the start-up a fifth of
// a minimal Qt window's: they are built once the window is on screen, or
// when asked for before that.
void WindowApp::buildViews() {
  if (diveView_) return;
  diveView_ = std::make_unique<DiveViewController>(window_, *controller_, *shell_, std::move(options_.diveView));
  logbook_ = std::make_unique<LogbookView>(
      diveView_->player(),
      LogbookView::Hooks{[this] { return controller_->paths(); }, [this] { diveView_->exportLogbook(); },
                         [this](const std::string& csvName) { diveView_->exportDiveFile(csvName); }});
  logbookPage_->layout()->addWidget(logbook_.get());
}

DiveViewController& WindowApp::diveView() {
  buildViews();
  return *diveView_;
}

LogbookView& WindowApp::logbook() {
  buildViews();
  return *logbook_;
}

WindowApp::~WindowApp() {
  sweep_.reset();  // joined: it logs, and the log outlives us
  // The dive view reads the controller's lists: it goes first. Then the
  // controller: it joins its threads and closes the port while the registry
  // and the window it uses still exist.
  logbook_.reset();
  if (!logbookPage_->parent()) delete logbookPage_;  // never launched
  portWatch_.reset();
  diveView_.reset();
  controller_.reset();
  window_.setDelegate(nullptr);
}

std::optional<int> WindowApp::launch() {
  window_.addPageTab(logbookPage_, uiText("tab_logbook"));
  controller_->viewDidLoad();
  if (loop_.exitStatus()) return loop_.exitStatus();
  controller_->viewWillAppear();
  window_.show();
  shell_->applicationDidFinishLaunching();
  controller_->viewDidAppear();
  appeared_ = true;
  plugWhenScanned();
  // After the frame and after whatever else waits on it (posted behind).
  window_.winId();
  new ShownProbe(window_.windowHandle(),
                 [this] { QTimer::singleShot(0, &window_, [this] { buildViews(); }); });
  if (options_.sweepStagingFiles) {
    // Once the window is on screen and a moment after: the sweep lists
    // both folders, a lifetime of files, and its thread would compete with
    // the first paint for the processor and the disk.
    new ShownProbe(window_.windowHandle(), [this] {
      QTimer::singleShot(kSweepAfterShownMs, &window_, [this] {
        if (const auto paths = DataPathsUnder(std::nullopt)) sweep_ = std::make_unique<BackgroundStagingSweep>(*paths);
      });
    });
  }
  return std::nullopt;
}

// The simulated instrument is plugged in only once the start-up scan is
// over, as one plugged in after start-up: the scan would count it as
// attached at start, which ends the application.
void WindowApp::plugWhenScanned() {
  if (!simulation_ || options_.plugDelayMs < 0) return;
  if (controller_->initialRunning.load()) {
    QTimer::singleShot(10, &window_, [this] { plugWhenScanned(); });
    return;
  }
  QTimer::singleShot(options_.plugDelayMs, &window_, [this] {
    if (loop_.exitStatus()) return;
    const std::string error = simulation_->plug();
    if (!error.empty()) {
      log(LogLevel::Info, "simulated instrument: %s", error.c_str());
      std::fprintf(stderr, "bnthvxdl: simulated instrument: %s\n", error.c_str());
    }
    if (QAction* plug = shell_->plugAction()) plug->setEnabled(!simulation_->plugged());
    if (QAction* unplug = shell_->unplugAction()) unplug->setEnabled(simulation_->plugged());
  });
}

namespace {
// While the application object is made, Qt's messages are held: a platform
// plugin that cannot start ends in a fatal message and an abort. The one
// line a user needs is printed instead, and the program ends with 1. When
// the application starts, the held messages are passed on as they came.
struct HeldMessage {
  QtMsgType type;
  QString text;
};
bool g_holdPlatformMessages = false;
std::vector<HeldMessage> g_heldMessages;
QtMessageHandler g_previousHandler = nullptr;

void passOn(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_previousHandler) {
    g_previousHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  }
}

// The display the platform plugin was to use, as the user named it.
std::string triedDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::string(name) + "=" + escapeControl(value);
  }
  return "the default display";
}

void platformMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (!g_holdPlatformMessages) return passOn(type, context, message);
  if (type != QtFatalMsg) {
    g_heldMessages.push_back({type, message});
    return;
  }
  // The warning before the fatal message names the cause ("could not
  // connect to display :1"); the fatal one only says that none started.
  QString cause = message;
  for (const HeldMessage& held : g_heldMessages) {
    if (held.type == QtWarningMsg || held.type == QtCriticalMsg) cause = held.text;
  }
  const std::string line = escapeControl(cause.section(QLatin1Char('\n'), 0, 0).toStdString());
  std::fprintf(stderr, "bnthvxdl: cannot show a window on %s: %s (the Qt platform plugin did not start)\n",
               triedDisplay().c_str(), line.c_str());
  log(LogLevel::Error, "cannot show a window: %s", line.c_str());
  flushLog();
  std::_Exit(1);
}

// Makes the application object, or ends the program with one line.
class HeldPlatformMessages {
 public:
  HeldPlatformMessages() {
    g_previousHandler = qInstallMessageHandler(platformMessage);
    g_holdPlatformMessages = true;
  }
  ~HeldPlatformMessages() {
    g_holdPlatformMessages = false;
    qInstallMessageHandler(g_previousHandler);
    for (const HeldMessage& held : g_heldMessages) passOn(held.type, QMessageLogContext(), held.text);
    g_heldMessages.clear();
  }
};

std::unique_ptr<QApplication> makeApplication(int& argc, char** argv) {
  const HeldPlatformMessages held;
  return std::make_unique<QApplication>(argc, argv);
}

}  // namespace

int runWindowApp(int argc, char** argv, std::function<void()> whenShown) {
  FontConfigWarmUp fonts;  // read meanwhile; the window waits for it
  // The command line first: help, version and usage errors need no display.
  // A run loads its texts while the fonts are still being read; a command
  // line that ends here loads them at once, and a usage error is read again
  // with them, for its words in the system's language.
  const std::vector<std::string> commandLine(argv + 1, argv + argc);
  SharedOptions arguments;
  std::string error;
  ParseOutcome outcome = parseSharedArguments(commandLine, arguments, error);
  if (outcome != ParseOutcome::Run) installTranslations();
  if (outcome == ParseOutcome::UsageError) {
    arguments = {};
    error.clear();
    outcome = parseSharedArguments(commandLine, arguments, error);
  }
  switch (outcome) {
    case ParseOutcome::Help:
      std::fputs(windowUsage().c_str(), stdout);
      return outputWritten("bnthvxdl") ? 0 : 1;
    case ParseOutcome::Version:
      std::puts(versionLine("bnthvxdl").c_str());
      return outputWritten("bnthvxdl") ? 0 : 1;
    case ParseOutcome::UsageError:
      return reportUsageError("bnthvxdl", error);
    case ParseOutcome::Run:
      break;
  }
  if (!displayNamed(error)) {
    std::fprintf(stderr, "bnthvxdl: %s\n", error.c_str());
    return 1;
  }
  if (arguments.verbose) setLogToStderr(true);
  log(LogLevel::Info, "Bnthvxdl %s starting", BX_VERSION);

  const std::unique_ptr<QApplication> application = makeApplication(argc, argv);
  installTranslations();
  noteMissingSystemLog("bnthvxdl", arguments.verbose);
  QCoreApplication::setApplicationName(QStringLiteral("Bnthvxdl"));
  QCoreApplication::setApplicationVersion(QStringLiteral(BX_VERSION));
  QCoreApplication::setOrganizationName(QStringLiteral("Bnthvxdl"));
  QGuiApplication::setDesktopFileName(QStringLiteral("bnthvxdl"));
  installQtTranslations(installedLanguage());

  WindowApp::Options options;
  if (arguments.simulate) {
    options.simulator = std::make_unique<sim::Instrument>(arguments.trip ? sim::Config::forTrip() : sim::Config{});
  }
  options.port = arguments.port;
  options.controller.vendorId = arguments.vendorId;
  options.controller.productId = arguments.productId;
  if (arguments.simulate || arguments.port) {
    // The in-memory registry announces an instrument with the default IDs.
    options.controller.vendorId = BX_USB_VENDOR_ID;
    options.controller.productId = BX_USB_PRODUCT_ID;
  }
  // Files a killed run left half-written, swept once the window is shown.
  options.sweepStagingFiles = true;
  WindowApp app(std::move(options));
  if (whenShown) {
    app.window().winId();  // makes the native window, to watch it from the first show
    new ShownProbe(app.window().windowHandle(), std::move(whenShown));
  }
  // SIGINT and SIGTERM end the application from its event loop, so a file
  // being committed there is finished first; leaving here closes the port.
  // Watched before the window loads, so no signal meets the default action.
  std::string signalError;
  const auto signalWatch = watchTerminationSignals(
      [&app](int signalNumber) {
        app.loop().post([&app, signalNumber] {
          log(LogLevel::Info, "stopped by signal %d", signalNumber);
          app.loop().exit(exitStatusForSignal(signalNumber));
        });
      },
      signalError);
  if (!signalWatch) log(LogLevel::Warning, "signals not watched: %s", signalError.c_str());
  fonts.wait();  // the window measures its first text as it is loaded
  if (const auto status = app.launch()) {
    flushLog();
    return *status;
  }
  const int status = QApplication::exec();
  flushLog();
  return status;
}

}  // namespace bx
