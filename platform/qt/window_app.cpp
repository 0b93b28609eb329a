/*
 * Starts the windowed program: runWindowApp() reads the arguments, builds a WindowApp and runs the
 * event loop. The constructor picks one source of instruments (simulator, given serial node or
 * udev), then builds the shell and last the controller. launch() takes the controller through its
 * start-up calls and may return an exit status, in which case the loop is not entered. A simulator
 * or given node is plugged in by timers once the controller's first scan is over.
 */
#include "platform/qt/window_app.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>

#include "platform/linux/udev_registry.h"
#include "platform/log.h"
#include "platform/qt/simulation.h"
#include "platform/qt/translations.h"
#include "sim/instrument.h"

namespace bx {

namespace {
// The range check keeps the cast from cutting digits off: "12345" is 0x12345 and is refused rather
// than becoming 0x2345.
std::optional<uint16_t> parseUsbId(const QString& text) {
  bool ok = false;
  const uint value = text.toUInt(&ok, 16);  // "0x" is accepted
  if (!ok || value > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(value);
}
}  // namespace

std::string windowUsage() {
  return "usage: bnthvxdl [--simulate] [--port PATH] [--verbose] [--vendor-id HEX] [--product-id HEX]\n"
         "  --simulate   plug in the built-in simulated instrument (Instrument menu: unplug, plug)\n"
         "  --port PATH  take PATH as the serial node of an instrument plugged in after start-up\n"
         "  --verbose    copy every log line to standard error\n";
}

// An empty result has two meanings: help is true and error is untouched, or help is false and
// error says why. Callers must test help first. A repeated option keeps its last value.
std::optional<WindowAppArguments> parseWindowArguments(const QStringList& arguments, std::string& error, bool& help) {
  WindowAppArguments parsed;
  help = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    auto value = [&]() -> std::optional<QString> {
      if (i + 1 >= arguments.size()) {
        error = arg.toStdString() + " needs a value";
        return std::nullopt;
      }
      // Moves the loop's own index, so the value is not read as an option next: in "--port
      // --verbose" the path is "--verbose".
      return arguments[++i];
    };
    if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
      help = true;
      return std::nullopt;
    } else if (arg == QLatin1String("--simulate")) {
      parsed.simulate = true;
    } else if (arg == QLatin1String("--verbose")) {
      parsed.verbose = true;
    } else if (arg == QLatin1String("--port")) {
      const auto path = value();
      if (!path) return std::nullopt;
      parsed.port = path->toStdString();
    } else if (arg == QLatin1String("--vendor-id") || arg == QLatin1String("--product-id")) {
      const auto text = value();
      if (!text) return std::nullopt;
      const auto id = parseUsbId(*text);
      if (!id) {
        error = arg.toStdString() + " takes a hexadecimal USB ID, not \"" + text->toStdString() + "\"";
        return std::nullopt;
      }
      (arg == QLatin1String("--vendor-id") ? parsed.vendorId : parsed.productId) = *id;
    } else {
      error = "unknown option " + arg.toStdString();
      return std::nullopt;
    }
  }
  if (parsed.simulate && parsed.port) {
    error = "--simulate and --port exclude each other";
    return std::nullopt;
  }
  return parsed;
}

// The simulator wins over a port when both are set. Only parts of options_ are moved out;
// plugDelayMs is still read after construction.
WindowApp::WindowApp(Options options) : options_(std::move(options)), loop_(options_.loop), window_(&loop_) {
  if (options_.simulator) {
    simulation_ = std::make_unique<SimulatedPlug>(loop_, std::move(options_.simulator));
  } else if (options_.port) {
    simulation_ = std::make_unique<SimulatedPlug>(loop_, *options_.port);
  } else {
    hostRegistry_ = std::make_unique<UdevRegistry>(loop_);
  }
  QtShell::Options shellOptions = std::move(options_.shell);
  // Only the simulator can be plugged again: a given node is not ours.
  if (simulation_ && simulation_->instrument()) shellOptions.simulation = simulation_.get();
  shell_ = std::make_unique<QtShell>(window_, std::move(shellOptions));

  ControllerOptions controllerOptions = std::move(options_.controller);
  controllerOptions.registry = simulation_ ? &simulation_->registry() : hostRegistry_.get();
  // The callback reaches through shell_, so the shell must be built before the controller that
  // receives it.
  controllerOptions.setIsProcessing = [this](bool processing) { shell_->appDelegate().setIsProcessing(processing); };
  controller_ = std::make_unique<ViewController>(window_, loop_, std::move(controllerOptions));
}

WindowApp::~WindowApp() {
  // The controller goes first: it joins its threads and closes the port
  // while the registry and the window it uses still exist.
  controller_.reset();
  window_.setDelegate(nullptr);
}

// A status means the start-up already asked to end; an empty result tells the caller to run the
// event loop. The check comes before show(), so an exit asked for in viewDidLoad() shows no
// window.
std::optional<int> WindowApp::launch() {
  controller_->viewDidLoad();
  if (loop_.exitStatus()) return loop_.exitStatus();
  controller_->viewWillAppear();
  window_.show();
  shell_->applicationDidFinishLaunching();
  controller_->viewDidAppear();
  appeared_ = true;
  plugWhenScanned();
  return std::nullopt;
}

// The simulated instrument is plugged in only once the start-up scan is
// over, as one plugged in after start-up: the scan would count it as
// attached at start, which ends the application.
void WindowApp::plugWhenScanned() {
  // A negative delay turns the automatic plug off.
  if (!simulation_ || options_.plugDelayMs < 0) return;
  if (controller_->initialRunning.load()) {
    // Polls by timer rather than blocking, so the event loop keeps running during the scan. With
    // window_ as context, a pending timer is dropped when the window is destroyed.
    QTimer::singleShot(10, &window_, [this] { plugWhenScanned(); });
    return;
  }
  QTimer::singleShot(options_.plugDelayMs, &window_, [this] {
    if (loop_.exitStatus()) return;
    const std::string error = simulation_->plug();
    if (!error.empty()) {
      log("simulated instrument: %s", error.c_str());
      std::fprintf(stderr, "bnthvxdl: simulated instrument: %s\n", error.c_str());
    }
    // Both actions follow plugged() rather than the outcome of the call, so they match the real
    // state after a failure too. Either action may be absent.
    if (QAction* plug = shell_->plugAction()) plug->setEnabled(!simulation_->plugged());
    if (QAction* unplug = shell_->unplugAction()) unplug->setEnabled(simulation_->plugged());
  });
}

namespace {
// Calls back once a window is first on screen with its content: the first
// expose paints the window before control is back in the event loop.
class ShownProbe : public QObject {
 public:
  // The window owns the probe as its parent, so the caller's new needs no delete.
  ShownProbe(QWindow* window, std::function<void()> shown) : QObject(window), shown_(std::move(shown)) {
    window->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // An expose event also comes when a window is hidden, hence the isExposed() test.
    if (event->type() == QEvent::Expose && shown_ && static_cast<QWindow*>(watched)->isExposed()) {
      QTimer::singleShot(0, this, std::move(shown_));
      // A moved-from std::function has an unspecified value; clearing it keeps the callback to a
      // single run.
      shown_ = nullptr;
    }
    return false;
  }

 private:
  std::function<void()> shown_;
};
}  // namespace

int runWindowApp(int argc, char** argv, std::function<void()> whenShown) {
  // Help needs no display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(windowUsage().c_str(), stdout);
      return 0;
    }
  }
  QApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Bnthvxdl"));
  QCoreApplication::setOrganizationName(QStringLiteral("Bnthvxdl"));
  QGuiApplication::setDesktopFileName(QStringLiteral("bnthvxdl"));

  std::string error;
  bool help = false;
  // Read back from Qt, which has by now removed the options it handles itself, such as -platform;
  // mid(1) drops the program name.
  const auto arguments = parseWindowArguments(QCoreApplication::arguments().mid(1), error, help);
  if (help) {
    std::fputs(windowUsage().c_str(), stdout);
    return 0;
  }
  if (!arguments) {
    std::fprintf(stderr, "bnthvxdl: %s\n%s", error.c_str(), windowUsage().c_str());
    return 2;
  }
  // Switched on here but never off: without --verbose the BNTHVXDL_LOG_STDERR setting still holds.
  if (arguments->verbose) setLogToStderr(true);
  installTranslations();

  WindowApp::Options options;
  if (arguments->simulate) options.simulator = std::make_unique<sim::Instrument>();
  options.port = arguments->port;
  options.controller.vendorId = arguments->vendorId;
  options.controller.productId = arguments->productId;
  if (arguments->simulate || arguments->port) {
    // The in-memory registry announces an instrument with the default IDs.
    options.controller.vendorId = BX_USB_VENDOR_ID;
    options.controller.productId = BX_USB_PRODUCT_ID;
  }
  // Declared after application, so it is destroyed first: widgets must not outlive the
  // QApplication.
  WindowApp app(std::move(options));
  if (whenShown) {
    app.window().winId();  // makes the native window, to watch it from the first show
    new ShownProbe(app.window().windowHandle(), std::move(whenShown));
  }
  if (const auto status = app.launch()) {
    flushLog();
    return *status;
  }
  const int status = QApplication::exec();
  // Runs while app still exists, so lines logged during its destruction are left to the log
  // writer's own flush at exit.
  flushLog();
  return status;
}

}  // namespace bx
