#include "app/cli_session.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/console_window.h"
#include "app/folders.h"
#include "app/staging_sweep.h"
#include "app/view_controller.h"
#include "link/simulated_registry.h"
#include "link/usb_discovery.h"
#include "platform/host_registry.h"
#include "platform/localized.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/termination_signals.h"
#include "sim/instrument.h"

namespace bx {
namespace {

bool parseInt(const char* text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!text[0] || *end || v < 0 || v > 1000000) return false;
  value = static_cast<int>(v);
  return true;
}

// "PATH: step: REASON" and, where the reason has one, what to do about it.
std::string openFailureText(const std::string& path, const SerialOpenFailure& failure) {
  std::string text = (path.empty() ? std::string() : path + ": ") + failure.error;
  if (!failure.reason.empty()) text += ": " + failure.reason;
  if (const char* hint = serialOpenHintKey(failure.osError)) {
    const std::string advice = localized(hint);
    // A build without the translation tables knows the hints by key only.
    if (advice != hint) {
      text += "\n" + advice;
    } else if (failure.osError == EACCES || failure.osError == EPERM) {
      text += "\ninstall the udev rule 70-bnthvxdl.rules or join the dialout group, then plug the instrument in again";
    } else {
      text += "\nanother program is using the port: close it and plug the instrument in again";
    }
  }
  return text;
}

// Drives the controller from a 50 ms timer on the main loop.
class Session {
 public:
  Session(const CliOptions& options, EventLoop& loop, ConsoleWindow& window, ViewController& controller)
      : options_(options), loop_(loop), window_(window), c_(controller) {}

  void start() {
    timer_ = loop_.startTimer(50, [this] { step(); });
    loop_.startTimer(options_.timeoutSeconds * 1000, [this] {
      std::fprintf(stderr, "bnthvxdl-cli: timed out after %d s\n", options_.timeoutSeconds);
      loop_.exit(kCliTimeout);
    });
  }

  void downloadEnded(const DownloadOutcome& outcome) {
    if (!awaiting_) return;
    awaiting_ = false;
    if (!outcome.saved) ++failures_;
  }

 private:
  enum Phase { Identifying, Listing, Downloading, Finished };

  bool atRest() {
    return c_.linkAtRest() && window_.button_reconnect().isEnabled();
  }

  // Posted work runs after every task already queued, so labels and
  // messages posted by the receive thread are shown before it.
  void finish(int status) {
    phase_ = Finished;
    loop_.post([this, status] { loop_.exit(status); });
  }

  void step() {
    if (phase_ == Finished) return;
    if (checkPort()) return;
    const int status = c_.state().g_serial_port_status.load();
    if (phase_ == Identifying) {
      if (status == SERIAL_DISCONNECTED) return identificationFailed();
      if (status != SERIAL_PORT_INITIAL) identificationStep_ = status;
      if (status >= CONNECTED_IDLE && status != TRY_RX_VOICE_WAIT && status != TX_VOICE_DOWNLOAD) {
        phase_ = Listing;
        loop_.post([this] {
          window_.printLine("model", window_.label_type().text());
          window_.printLine("version", window_.label_version().text());
          window_.printLine("serial", window_.label_serial_number().text());
        });
      }
      return;
    }
    if (phase_ == Listing) {
      if (status == SERIAL_DISCONNECTED) return fail("the instrument disconnected while its lists were read");
      if (!atRest()) return;
      for (const auto& [kind, label] : {std::pair{TableId::Voice, "voice"}, std::pair{TableId::Log, "log"}}) {
        const auto rows = window_.rows(kind);
        for (size_t i = 0; i < rows.size(); ++i) window_.printLine(std::string(label) + "[" + std::to_string(i) + "]", rows[i]);
      }
      phase_ = Downloading;
      return;
    }
    if (awaiting_ || !atRest()) {
      if (!awaiting_ && status == SERIAL_DISCONNECTED) {
        // The link went away between downloads: what is left cannot run.
        failures_ += static_cast<int>(options_.requests.size() - next_);
        return fail("the instrument disconnected; " + std::to_string(options_.requests.size() - next_) +
                    " download(s) not started");
      }
      return;
    }
    if (next_ == options_.requests.size()) return finish(failures_ ? kCliFailed : kCliOk);
    const CliRequest request = options_.requests[next_++];
    const bool voice = request.kind == CliRequest::Voice;
    const TableId table = voice ? TableId::Voice : TableId::Log;
    if (request.row >= c_.numberOfRowsInTableView(table)) {
      std::fprintf(stderr, "bnthvxdl-cli: no %s row %d\n", voice ? "voice" : "log", request.row);
      ++failures_;
      return;
    }
    (voice ? window_.view_voice_index() : window_.view_log_index()).selectRow(request.row);
    inFlight_ = std::string(voice ? "voice" : "log") + " row " + std::to_string(request.row);
    awaiting_ = true;
    if (voice) {
      c_.action_button_download_voice();
      if (awaiting_ && c_.state().g_voice_transfer_active.load() == 0) awaiting_ = false, ++failures_;
    } else {
      c_.action_button_download_log();
      if (awaiting_ && c_.state().g_log_transfer_mode.load() != kLogTransferDownload) awaiting_ = false, ++failures_;
    }
  }

  // The port's side of the session, checked on every step: an open that
  // failed, the wait for an instrument, and a port that closed after it was
  // open (hang-up, unplug, read error), whatever was in flight. True when
  // the session ends here.
  bool checkPort() {
    SerialPort& port = c_.port();
    if (port.serialFileDescriptor() != -1) {
      portWasOpen_ = true;
      return false;
    }
    if (portWasOpen_ && !port.readThreadRunning()) {
      fail("the instrument's port closed while " + whatWasInFlight());
      return true;
    }
    if (portWasOpen_) return false;
    const SerialOpenFailure failure = port.lastOpenFailure();
    if (!failure.error.empty()) {
      fail(openFailureText(options_.port.value_or(""), failure));
      return true;
    }
    if (!options_.simulate && !options_.port && !announcedWaiting_ && !c_.initialRunning.load() && c_.deviceExist.load() == 0) {
      announcedWaiting_ = true;
      std::fprintf(stderr, "bnthvxdl-cli: waiting for an instrument (USB %04x:%04x)...\n", options_.vendorId,
                   options_.productId);
    }
    return false;
  }

  std::string whatWasInFlight() const {
    switch (phase_) {
      case Identifying:
        return "identifying it";
      case Listing:
        return "reading its lists";
      default:
        return awaiting_ ? "downloading " + inFlight_ : "between downloads";
    }
  }

  // The step identification had reached when the instrument was let go.
  void identificationFailed() {
    switch (identificationStep_) {
      case TRY_CONNECT_RX_KIND:
        return fail("the instrument was not identified: its reply to \"#kind\" names another model");
      case TRY_CONNECT_KIND_OK:  // a step is missed between two looks
      case TRY_CONNECT_TX_DETAIL:
      case TRY_CONNECT_RX_DETAIL:
        return fail("the instrument was not identified: its reply to \"#detail\" was not understood");
      case TRY_CONNECT_DETAIL_OK:
      case TRY_CONNECT_TX_GSER:
      case TRY_CONNECT_RX_GSER:
        return fail("the instrument was not identified: its reply to \"#gser\" was not understood");
      default:
        return fail("the instrument was not identified");
    }
  }

  void fail(const std::string& why) {
    // Lines of our own, each escaped: a path may hold anything.
    for (size_t start = 0; start <= why.size();) {
      const size_t end = std::min(why.find('\n', start), why.size());
      std::fprintf(stderr, "bnthvxdl-cli: %s\n", consoleText(why.substr(start, end - start)).c_str());
      start = end + 1;
    }
    finish(kCliFailed);
  }

  const CliOptions& options_;
  EventLoop& loop_;
  ConsoleWindow& window_;
  ViewController& c_;
  MainLoop::TimerId timer_ = 0;
  Phase phase_ = Identifying;
  bool portWasOpen_ = false;
  bool announcedWaiting_ = false;
  int identificationStep_ = SERIAL_PORT_INITIAL;
  std::string inFlight_;
  bool awaiting_ = false;
  size_t next_ = 0;
  int failures_ = 0;
};

// SIGINT or SIGTERM ends the session on the main loop: a file being
// committed there is finished first, and leaving runCli closes the port and
// discards any staging file still open. 130 or 143, as a shell reports it.
std::unique_ptr<TerminationSignals> endOnTerminationSignals(EventLoop& loop) {
  std::string error;
  auto watch = watchTerminationSignals(
      [&loop](int signalNumber) {
        loop.post([&loop, signalNumber] {
          std::fprintf(stderr, "bnthvxdl-cli: %s: stopped\n", signalNumber == SIGINT ? "SIGINT" : "SIGTERM");
          log(LogLevel::Info, "stopped by signal %d", signalNumber);
          loop.exit(exitStatusForSignal(signalNumber));
        });
      },
      error);
  if (!watch) log(LogLevel::Warning, "signals not watched: %s", error.c_str());
  return watch;
}

}  // namespace

std::string cliUsage() {
  return "usage: bnthvxdl-cli [--simulate | --port PATH] [--downloads DIR] [--range ITEM]\n"
         "                    [--download-voice ROW]... [--download-log ROW]...\n"
         "                    [--timeout SECONDS] [--vendor-id HEX] [--product-id HEX] [--verbose]\n"
         "                    [--version] [--help]\n"
         "Identifies the instrument, lists its voice clips and dives, and saves the rows asked for.\n" +
         sharedOptionsHelp() +
         "  --downloads DIR   save into DIR/Bnthvxdl instead of the Downloads folder\n"
         "  --range ITEM      search range item, 0 (1 month) to 5 (5 years)\n"
         "  --download-voice ROW, --download-log ROW  save that row of the list, in command-line order\n"
         "  --timeout SECONDS give up after SECONDS (default 60)\n"
         "Exit status: 0 done, 1 rejected, port closed or a download not saved, 2 usage, 3 timeout.\n";
}

ParseOutcome parseCliArguments(const std::vector<std::string>& arguments, CliOptions& options, std::string& error) {
  const OwnOption own = [&options](const std::string& arg, const OptionValue& value, std::string& error) {
    if (arg == "--downloads") {
      const char* folder = value();
      if (folder) options.downloads = folder;
      return folder != nullptr;
    }
    if (arg != "--range" && arg != "--timeout" && arg != "--download-voice" && arg != "--download-log") return false;
    const char* text = value();
    if (!text) return false;
    int number = 0;
    if (!parseInt(text, number)) {
      error = arg + " takes a whole number, not \"" + text + "\"";
      return false;
    }
    if (arg == "--range") {
      if (number > 5) {
        error = "--range takes an item from 0 to 5";
        return false;
      }
      options.range = number;
    } else if (arg == "--timeout") {
      if (number < 1) {
        error = "--timeout takes at least 1 second";
        return false;
      }
      options.timeoutSeconds = number;
    } else {
      options.requests.push_back({arg == "--download-voice" ? CliRequest::Voice : CliRequest::Log, number});
    }
    return true;
  };
  return parseSharedArguments(arguments, options, error, own);
}

int runCli(const CliOptions& options) {
  if (options.verbose) setLogToStderr(true);
  log(LogLevel::Info, "Bnthvxdl %s starting", BX_VERSION);
  if (const auto paths = DataPathsUnder(options.downloads)) SweepStaleStagingFiles(*paths);
  EventLoop loop;
  // Declared after the loop, so it ends (and posts nothing more) first.
  const auto signalWatch = endOnTerminationSignals(loop);
  ConsoleWindow window;
  Session* session = nullptr;
  std::unique_ptr<UsbRegistry> registry;
  ControllerOptions controllerOptions;
  controllerOptions.vendorId = options.vendorId;
  controllerOptions.productId = options.productId;
  // BNTHVXDL_TODAY=YYYY-MM-DD pins the date the search range counts back
  // from, so that scripted runs give the same lists on any day.
  if (const char* today = std::getenv("BNTHVXDL_TODAY")) {
    CalendarDay day;
    if (std::sscanf(today, "%4d-%2d-%2d", &day.year, &day.month, &day.day) == 3) {
      controllerOptions.today = [day] { return day; };
    }
  }
  if (options.downloads) controllerOptions.downloadsFolder = [dir = *options.downloads] { return dir; };
  controllerOptions.downloadEnded = [&session](const DownloadOutcome& outcome) {
    if (session) session->downloadEnded(outcome);
  };
  // The instrument: a serial node named on the command line, the built-in
  // simulator plugged in through a simulated registry, or whatever the
  // host's registry finds.
  std::unique_ptr<sim::Instrument> simulator;
  SimulatedRegistry* simulatedRegistry = nullptr;
  if (options.simulate) {
    simulator = std::make_unique<sim::Instrument>();
    std::string error;
    if (!simulator->start(error)) {
      std::fprintf(stderr, "bnthvxdl-cli: simulator: %s\n", error.c_str());
      return kCliFailed;
    }
    auto simulated = std::make_unique<SimulatedRegistry>(loop);
    simulatedRegistry = simulated.get();
    registry = std::move(simulated);
  } else if (!options.port) {
    registry = createHostRegistry(loop);
    if (!registry) {
      std::fprintf(stderr, "bnthvxdl-cli: this build cannot watch USB for the instrument: use --port or --simulate\n");
      return kCliFailed;
    }
  }
  controllerOptions.registry = registry.get();
  controllerOptions.examineAttachedAtStartup = true;
  ViewController controller(window, loop, controllerOptions);
  Session driver(options, loop, window, controller);
  session = &driver;

  controller.viewDidLoad();
  if (options.range >= 0) {
    window.comboBox_index_search_range().selectItem(options.range);
    controller.comboBoxSelectionDidChange();
  }
  std::thread opener;
  if (options.port) {
    // The node stands for an instrument plugged in just after start-up.
    controller.deviceExist.store(1);
    // A failure is reported by the session, with the OS reason.
    opener = std::thread([&controller, path = *options.port] { controller.openSerialPort(path, 9600); });
  }
  if (simulatedRegistry) {
    // Plugged in just after start-up, as a person would.
    loop.post([simulatedRegistry, path = simulator->slavePath()] { simulatedRegistry->plugInstrument(path); });
  }
  driver.start();
  const int status = loop.run();
  if (opener.joinable()) opener.join();
  flushLog();
  return status;
}

}  // namespace bx
