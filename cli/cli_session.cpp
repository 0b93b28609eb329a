#include "cli/cli_session.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "app/batch_summary.h"
#include "cli/console_window.h"
#include "app/folders.h"
#include "app/staging_sweep.h"
#include "app/view_controller.h"
#include "logbook/logbook_export.h"
#include "link/simulated_registry.h"
#include "link/usb_discovery.h"
#include "registry/host_registry.h"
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

// --download-voice and --download-log take a row number, "new" or "all";
// --list-only takes nothing. Empty when arg is none of them.
std::optional<bool> parseDownloadOption(const std::string& arg, const OptionValue& value, CliOptions& options,
                                        std::string& error) {
  if (arg == "--list-only") {
    options.listOnly = true;
    return true;
  }
  if (arg != "--download-voice" && arg != "--download-log") return std::nullopt;
  const char* text = value();
  if (!text) return false;
  const auto kind = arg == "--download-voice" ? CliRequest::Voice : CliRequest::Log;
  const std::string word = text;
  if (word == "new" || word == "all") {
    options.requests.push_back({kind, -1, word == "new" ? CliRequest::New : CliRequest::All});
    return true;
  }
  int number = 0;
  if (!parseInt(text, number)) {
    error = arg + " takes a row number, new or all, not \"" + text + "\"";
    return false;
  }
  options.requests.push_back({kind, number});
  return true;
}

bool anyBatchRequest(const CliOptions& options) {
  for (const CliRequest& request : options.requests) {
    if (request.scope != CliRequest::One) return true;
  }
  return false;
}

// Each line of text after prefix, through the console escaper: the texts
// quote paths, file names and the instrument's words.
void printEscapedLines(std::FILE* out, const char* prefix, const std::string& text) {
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    std::fprintf(out, "%s%s\n", prefix, consoleText(text.substr(start, end - start)).c_str());
    start = end + 1;
  }
}

// The localised text of key with %1 replaced; english in a build without
// the translation tables, which knows the texts by key only.
std::string cliText(const char* key, const char* english, const std::string& argument = {}) {
  std::string text = localized(key);
  if (text == key) text = english;
  if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

// "PATH: step: REASON" and, where the reason has one, what to do about it.
std::string openFailureText(const std::string& path, const SerialOpenFailure& failure) {
  std::string text = (path.empty() ? std::string() : path + ": ") + failure.error;
  if (!failure.reason.empty()) text += ": " + failure.reason;
  if (const char* hint = serialOpenHintKey(failure.osError)) {
    const bool permission = failure.osError == EACCES || failure.osError == EPERM;
    text += "\n" + cliText(hint, permission ? "install the udev rule 70-bnthvxdl.rules or join the dialout group, "
                                               "then plug the instrument in again"
                                             : "another program is using the port: close it and plug the "
                                               "instrument in again");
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
    startTimeout();
  }

  // The requests as one batch, in command-line order; "new" and "all" stand
  // for their rows. A row that is not listed fails at once.
  void startBatch() {
    std::vector<BatchItem> items;
    for (const CliRequest& request : options_.requests) {
      const TableId table = request.kind == CliRequest::Voice ? TableId::Voice : TableId::Log;
      if (request.scope != CliRequest::One) {
        const auto rows = c_.batchItems(table, request.scope == CliRequest::New);
        items.insert(items.end(), rows.begin(), rows.end());
      } else if (request.row < c_.numberOfRowsInTableView(table)) {
        items.push_back({table, request.row, c_.objectValueForTableColumn(table, request.row)});
      } else {
        std::fprintf(stderr, "bnthvxdl-cli: no %s row %d\n", table == TableId::Voice ? "voice" : "log", request.row);
        ++failures_;
      }
    }
    phase_ = Batch;
    restartTimeout();
    if (!c_.startBatch(std::move(items))) {
      std::fprintf(stderr, "bnthvxdl-cli: the batch could not start: the link is busy\n");
      finish(kCliFailed);
    }
  }

  // After the summary message: each saved row names its file, then the
  // counts on one line.
  void batchEnded(const BatchReport& report) {
    if (phase_ != Batch) return;
    for (const auto& saved : report.savedItems) printSavedLine(saved.item.table, saved.item.row);
    std::string line = batchSummaryLine(report);
    std::printf("summary: %s\n", line.c_str());
    std::fflush(stdout);
    const bool failed = failures_ > 0 || report.failedCount(TableId::Voice) + report.failedCount(TableId::Log) +
                                             report.notRunCount(TableId::Voice) + report.notRunCount(TableId::Log) >
                                         0;
    finish(failed ? kCliFailed : kCliOk);
  }

  // False when the run ended for a reason the session has not printed.
  bool saidWhy() const { return saidWhy_; }

  void downloadEnded(const DownloadOutcome& outcome) {
    if (phase_ == Batch) restartTimeout();
    if (!awaiting_) return;
    awaiting_ = false;
    if (!outcome.saved) ++failures_;
    // The controller ends a transfer as soon as its link is gone, before
    // the next step sees the closed port: remember what was in flight.
    endedByClosedPort_ = !outcome.saved && c_.port().serialFileDescriptor() == -1;
  }

 private:
  enum Phase { Identifying, Listing, Downloading, Batch, Finished };

  void startTimeout() {
    timeout_ = loop_.startTimer(options_.timeoutSeconds * 1000, [this] {
      std::fprintf(stderr, "bnthvxdl-cli: timed out after %d s\n", options_.timeoutSeconds);
      loop_.exit(kCliTimeout);
    });
  }
  // A batch that moves on is not stuck: its start and each item that ends
  // give it the time-out again.
  void restartTimeout() {
    loop_.stopTimer(timeout_);
    startTimeout();
  }

  void printSavedLine(TableId table, int row) {
    const std::string path = c_.savedFilePath(table, row);
    if (path.empty()) return;
    window_.printLine(std::string(table == TableId::Voice ? "voice-saved[" : "log-saved[") + std::to_string(row) + "]",
                      path);
  }

  bool atRest() {
    const LinkSnapshot link = c_.snapshot();
    return link.atRest && link.portOpen;
  }

  // Posted work runs after every task already queued, so labels and
  // messages posted by the receive thread are shown before it.
  void finish(int status) {
    phase_ = Finished;
    loop_.post([this, status] { loop_.exit(status); });
  }

  void step() {
    if (phase_ == Finished) return;
    // A batch ends itself, also when the port closes, with its summary.
    if (phase_ == Batch) return;
    if (checkPort()) return;
    const int status = c_.state().g_serial_port_status.load();
    if (phase_ == Identifying) {
      if (status == SERIAL_DISCONNECTED) return identificationFailed();
      if (status != SERIAL_PORT_INITIAL) identificationStep_ = status;
      if (status >= CONNECTED_IDLE && status != TRY_RX_VOICE_WAIT && status != TX_VOICE_DOWNLOAD) {
        phase_ = Listing;
        loop_.post([this] {
          const Identity identity = c_.snapshot().identity;
          window_.printLine("model", identity.model);
          window_.printLine("version", identity.version);
          window_.printLine("serial", serialNumberCaption(identity.serialNumber));
        });
      }
      return;
    }
    if (phase_ == Listing) {
      if (status == SERIAL_DISCONNECTED) {
        return fail(cliText("cli_disconnected_listing", "the instrument disconnected while its lists were read"));
      }
      if (!atRest()) return;
      for (const auto& [kind, label] : {std::pair{TableId::Voice, "voice"}, std::pair{TableId::Log, "log"}}) {
        const auto rows = window_.rows(kind);
        for (size_t i = 0; i < rows.size(); ++i) {
          window_.printLine(std::string(label) + "[" + std::to_string(i) + "]", rows[i]);
          printSavedLine(kind, static_cast<int>(i));
        }
      }
      phase_ = Downloading;
      if (options_.listOnly) return finish(kCliOk);
      if (anyBatchRequest(options_)) startBatch();
      return;
    }
    if (awaiting_ || !atRest()) {
      if (!awaiting_ && status == SERIAL_DISCONNECTED) {
        // The link went away between downloads: what is left cannot run.
        failures_ += static_cast<int>(options_.requests.size() - next_);
        return fail(cliText("cli_disconnected_pending", "the instrument disconnected; %1 download(s) not started",
                            std::to_string(options_.requests.size() - next_)));
      }
      return;
    }
    if (next_ == options_.requests.size()) {
      if (failures_ == 0) return finish(kCliOk);
      return fail(cliText("cli_downloads_not_saved", "%1 download(s) not saved", std::to_string(failures_)));
    }
    const CliRequest request = options_.requests[next_++];
    const bool voice = request.kind == CliRequest::Voice;
    const TableId table = voice ? TableId::Voice : TableId::Log;
    if (request.row >= c_.numberOfRowsInTableView(table)) {
      std::fprintf(stderr, "bnthvxdl-cli: no %s row %d\n", voice ? "voice" : "log", request.row);
      ++failures_;
      return;
    }
    (voice ? window_.view_voice_index() : window_.view_log_index()).selectRow(request.row);
    inFlight_ = request;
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
      fail(portClosedText());
      return true;
    }
    if (portWasOpen_) return false;
    const SerialOpenFailure failure = port.lastOpenFailure();
    if (!failure.error.empty()) {
      const std::string text = openFailureText(options_.port.value_or(""), failure);
      if (options_.port) {
        fail(text);
        return true;
      }
      // Discovery may try another port of the instrument, or the next plug:
      // say what went wrong and wait on.
      if (text != reportedOpenFailure_) printEscapedLines(stderr, "bnthvxdl-cli: ", text);
      reportedOpenFailure_ = text;
    }
    if (!options_.simulate && !options_.port && !announcedWaiting_ && !c_.initialRunning.load() && c_.deviceExist.load() == 0) {
      announcedWaiting_ = true;
      char ids[16];
      std::snprintf(ids, sizeof ids, "%04x:%04x", options_.vendorId, options_.productId);
      std::fprintf(stderr, "bnthvxdl-cli: %s\n",
                   cliText("cli_waiting_for_instrument", "waiting for an instrument (USB %1)...", ids).c_str());
    }
    return false;
  }

  std::string portClosedText() const {
    switch (phase_) {
      case Identifying:
        return cliText("cli_port_closed_identifying", "the instrument's port closed while identifying it");
      case Listing:
        return cliText("cli_port_closed_listing", "the instrument's port closed while reading its lists");
      default:
        if (!awaiting_ && !endedByClosedPort_) return cliText("cli_port_closed_idle", "the instrument's port closed between downloads");
        if (inFlight_.kind == CliRequest::Voice) {
          return cliText("cli_port_closed_voice", "the instrument's port closed while downloading voice row %1",
                         std::to_string(inFlight_.row));
        }
        return cliText("cli_port_closed_log", "the instrument's port closed while downloading log row %1",
                       std::to_string(inFlight_.row));
    }
  }

  // The step identification had reached when the instrument was let go.
  void identificationFailed() {
    switch (identificationStep_) {
      case TRY_CONNECT_RX_KIND:
        return fail(cliText("cli_not_identified_kind",
                            "the instrument was not identified: its reply to \"#kind\" names another model"));
      case TRY_CONNECT_KIND_OK:  // a step is missed between two looks
      case TRY_CONNECT_TX_DETAIL:
      case TRY_CONNECT_RX_DETAIL:
        return fail(cliText("cli_not_identified_detail",
                            "the instrument was not identified: its reply to \"#detail\" was not understood"));
      case TRY_CONNECT_DETAIL_OK:
      case TRY_CONNECT_TX_GSER:
      case TRY_CONNECT_RX_GSER:
        return fail(cliText("cli_not_identified_gser",
                            "the instrument was not identified: its reply to \"#gser\" was not understood"));
      default:
        return fail(cliText("cli_not_identified", "the instrument was not identified"));
    }
  }

  void fail(const std::string& why) {
    printEscapedLines(stderr, "bnthvxdl-cli: ", why);
    saidWhy_ = true;
    finish(kCliFailed);
  }

  const CliOptions& options_;
  EventLoop& loop_;
  ConsoleWindow& window_;
  ViewController& c_;
  MainLoop::TimerId timer_ = 0;
  MainLoop::TimerId timeout_ = 0;
  Phase phase_ = Identifying;
  bool portWasOpen_ = false;
  bool announcedWaiting_ = false;
  std::string reportedOpenFailure_;
  int identificationStep_ = SERIAL_PORT_INITIAL;
  CliRequest inFlight_{CliRequest::Voice, 0};
  bool awaiting_ = false;
  bool endedByClosedPort_ = false;
  bool saidWhy_ = false;
  size_t next_ = 0;
  int failures_ = 0;
};

// Says that the run stops for the signal; returns its exit status.
int stoppedBySignal(int signalNumber) {
  const std::string stopped =
      cliText("cli_stopped_by_signal", "%1: stopped", signalNumber == SIGINT ? "SIGINT" : "SIGTERM");
  std::fprintf(stderr, "bnthvxdl-cli: %s\n", stopped.c_str());
  log(LogLevel::Info, "stopped by signal %d", signalNumber);
  return exitStatusForSignal(signalNumber);
}

// SIGINT or SIGTERM ends the session on the main loop: a file being
// committed there is finished first, and leaving runCli closes the port and
// discards any staging file still open. 130 or 143, as a shell reports it.
std::unique_ptr<TerminationSignals> endOnTerminationSignals(EventLoop& loop) {
  std::string error;
  auto watch = watchTerminationSignals(
      [&loop](int signalNumber) {
        loop.post([&loop, signalNumber] { loop.exit(stoppedBySignal(signalNumber)); });
      },
      error);
  if (!watch) log(LogLevel::Warning, "signals not watched: %s", error.c_str());
  return watch;
}

}  // namespace

// --show-dive and --export-uddf read saved files only: no instrument, no
// downloads, and one of the two per run.
ParseOutcome checkOfflineOptions(const CliOptions& options, std::string& error) {
  const char* offline = options.showDive ? "--show-dive" : options.exportUddf ? "--export-uddf" : nullptr;
  if (!offline) return ParseOutcome::Run;
  if (options.showDive && options.exportUddf) {
    error = "--show-dive and --export-uddf exclude each other";
  } else if (options.simulate || options.port || !options.requests.empty() || options.range >= 0) {
    error = std::string(offline) + " needs no instrument: leave out --simulate, --port, --range and the downloads";
  } else {
    return ParseOutcome::Run;
  }
  return ParseOutcome::UsageError;
}

int showDive(const CliOptions& options) {
  const auto paths = DataPathsUnder(options.downloads);
  const ShowDiveResult shown = ShowDive(*options.showDive, paths ? paths->g_voiceFolderPath : std::string());
  if (!shown.ok()) {
    std::fprintf(stderr, "bnthvxdl-cli: %s\n", consoleText(shown.error).c_str());
    return kCliFailed;
  }
  printEscapedLines(stdout, "", shown.text);
  return kCliOk;
}

int exportLogbook(const CliOptions& options) {
  const auto paths = DataPathsUnder(options.downloads);
  if (!paths) {
    std::fprintf(stderr, "bnthvxdl-cli: no Downloads folder is known: name one with --downloads DIR\n");
    return kCliFailed;
  }
  LogbookExportRequest request;
  request.logFolder = paths->g_logFolderPath;
  request.voiceFolder = paths->g_voiceFolderPath;
  request.outputPath = *options.exportUddf;
  // No instrument here: the identity comes from an earlier export, if any.
  // A signal during the export lets it finish (its file is renamed into
  // place whole, or not at all) and then ends the run with its status.
  std::atomic<int> caught{0};
  std::string signalError;
  auto signalWatch = watchTerminationSignals([&caught](int signalNumber) { caught.store(signalNumber); }, signalError);
  const LogbookExportReport report = ExportLogbook(request);
  signalWatch.reset();
  for (const SkippedFile& skipped : report.skipped) {
    std::printf("skipped: %s: %s\n", consoleText(skipped.name).c_str(), consoleText(skipped.reason).c_str());
  }
  if (!report.ok()) {
    std::fprintf(stderr, "bnthvxdl-cli: %s: %s\n", consoleText(*options.exportUddf).c_str(),
                 consoleText(report.error).c_str());
    if (const int signalNumber = caught.load()) return stoppedBySignal(signalNumber);
    return kCliFailed;
  }
  std::printf("exported: %d dives, %d clips (%d on a dive) to %s\n", report.divesWritten, report.clipsWritten,
              report.clipsOnDives, consoleText(*options.exportUddf).c_str());
  if (const int signalNumber = caught.load()) return stoppedBySignal(signalNumber);
  return kCliOk;
}

std::string cliUsage() {
  return "usage: bnthvxdl-cli [--simulate [--trip] | --port PATH] [--downloads DIR] [--range ITEM]\n"
         "                    [--download-voice ROW|new|all]... [--download-log ROW|new|all]...\n"
         "                    [--list-only]\n"
         "                    [--timeout SECONDS] [--vendor-id HEX] [--product-id HEX] [--verbose]\n"
         "       bnthvxdl-cli [--downloads DIR] --show-dive FILE.csv\n"
         "       bnthvxdl-cli [--downloads DIR] --export-uddf FILE\n"
         "       bnthvxdl-cli --version | --help\n"
         "Identifies the instrument, lists its voice clips and dives, and saves the rows asked for.\n"
         "With --show-dive or --export-uddf it reads saved files only; no instrument is needed.\n" +
         sharedOptionsHelp() +
         "  --downloads DIR   save into DIR/Bnthvxdl instead of the Downloads folder\n"
         "  --range ITEM      search range item, 0 (1 month) to 5 (5 years)\n"
         "  --download-voice ROW, --download-log ROW  save that row of the list, in command-line order\n"
         "  --download-voice new|all, --download-log new|all  save every listed row not saved yet (new)\n"
         "                    or every listed row (all), one after another, and end with a summary: line\n"
         "  --list-only       print the lists (and which rows are saved) and exit\n"
         "  --timeout SECONDS give up after SECONDS (default 60); in a batch, SECONDS after the last item\n"
         "  --show-dive FILE.csv  print a saved dive: its summary, one profile line a minute,\n"
         "                    and the saved clips recorded during it\n"
         "  --export-uddf FILE    write every saved dive and clip to FILE as one UDDF logbook\n"
         "Exit status: 0 done, 1 rejected, port closed, a download not saved, a file not read or\n"
         "nothing exported, 2 usage, 3 timeout, 130 SIGINT, 143 SIGTERM.\n";
}

ParseOutcome parseCliArguments(const std::vector<std::string>& arguments, CliOptions& options, std::string& error) {
  const OwnOption own = [&options](const std::string& arg, const OptionValue& value, std::string& error) {
    if (arg == "--downloads" || arg == "--show-dive" || arg == "--export-uddf") {
      const char* path = value();
      if (path) (arg == "--downloads" ? options.downloads : arg == "--show-dive" ? options.showDive : options.exportUddf) = path;
      return path != nullptr;
    }
    if (const auto taken = parseDownloadOption(arg, value, options, error)) return *taken;
    if (arg != "--range" && arg != "--timeout") return false;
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
    } else {
      if (number < 1) {
        error = "--timeout takes at least 1 second";
        return false;
      }
      options.timeoutSeconds = number;
    }
    return true;
  };
  const ParseOutcome outcome = parseSharedArguments(arguments, options, error, own);
  if (outcome == ParseOutcome::Run) return checkOfflineOptions(options, error);
  return outcome;
}

int runCli(const CliOptions& options) {
  if (options.verbose) setLogToStderr(true);
  log(LogLevel::Info, "Bnthvxdl %s starting", BX_VERSION);
  if (options.showDive) return showDive(options);
  if (options.exportUddf) return exportLogbook(options);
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
  // from (and the simulated trip's last day), so that scripted runs give
  // the same lists on any day.
  std::optional<CalendarDay> pinnedToday;
  if (const char* today = std::getenv("BNTHVXDL_TODAY")) {
    CalendarDay day;
    if (std::sscanf(today, "%4d-%2d-%2d", &day.year, &day.month, &day.day) == 3) {
      pinnedToday = day;
      controllerOptions.today = [day] { return day; };
    }
  }
  if (options.downloads) controllerOptions.downloadsFolder = [dir = *options.downloads] { return dir; };
  controllerOptions.downloadEnded = [&session](const DownloadOutcome& outcome) {
    if (session) session->downloadEnded(outcome);
  };
  controllerOptions.batchEnded = [&session](const BatchReport& report) {
    if (session) session->batchEnded(report);
  };
  // The instrument: a serial node named on the command line, the built-in
  // simulator plugged in through a simulated registry, or whatever the
  // host's registry finds.
  std::unique_ptr<sim::Instrument> simulator;
  SimulatedRegistry* simulatedRegistry = nullptr;
  if (options.simulate) {
    sim::Config config;
    if (options.trip) {
      config = pinnedToday ? sim::Config::forTrip(sim::Date{pinnedToday->year, pinnedToday->month, pinnedToday->day})
                           : sim::Config::forTrip();
    }
    simulator = std::make_unique<sim::Instrument>(std::move(config));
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
  if (status == kCliFailed && !driver.saidWhy()) {
    // Only the controller's start-up ends the run unannounced: its folders
    // could not be made (the message line above names which).
    std::fprintf(stderr, "bnthvxdl-cli: %s\n",
                 cliText("cli_folders_not_made",
                         "the download folders could not be made: name a writable folder with --downloads DIR")
                     .c_str());
  }
  if (opener.joinable()) opener.join();
  flushLog();
  return status;
}

}  // namespace bx
