/*
 * Runs the controller without a person: it parses the arguments, sets up the console window, the
 * instrument's source and the controller, then lets a timer-driven Session walk through its
 * phases. Identifying leads to Listing, and Listing to Downloading, where rows are pressed one at
 * a time, or to Batch, where the controller runs the queue and reports back through batchEnded.
 * Outcomes reach the Session through callbacks placed in the controller options before the Session
 * exists. Once the loop runs, the status given to its exit is what runCli returns.
 */
#include "app/cli_session.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "app/batch_summary.h"
#include "app/console_window.h"
#include "app/view_controller.h"
#include "link/simulated_registry.h"
#include "link/usb_discovery.h"
#include "platform/host_registry.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "sim/instrument.h"

namespace bx {
namespace {

// Accepts whole numbers from 0 to 1000000 and leaves value alone on failure. Empty text, trailing
// characters ("12x") and negative numbers are refused, and a number too big for long is clamped by
// strtol and so fails the upper limit. That limit also keeps timeoutSeconds * 1000 at
// 1,000,000,000 or less, within a 32-bit int.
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
  // The result has three states: empty passes the option on to the caller's other checks, false
  // means it was ours but its value was bad, true means it was taken.
  if (arg != "--download-voice" && arg != "--download-log") return std::nullopt;
  const char* text = value();
  if (!text) return false;
  const auto kind = arg == "--download-voice" ? CliRequest::Voice : CliRequest::Log;
  const std::string word = text;
  if (word == "new" || word == "all") {
    // The row is unused when the scope is New or All; startBatch() asks the controller for the
    // rows instead.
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

// One "new" or "all" is enough to send every request through the batch, single rows included.
bool anyBatchRequest(const CliOptions& options) {
  for (const CliRequest& request : options.requests) {
    if (request.scope != CliRequest::One) return true;
  }
  return false;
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
    // The phase is set before the controller is asked to start, because batchEnded() ignores a
    // report that arrives in any other phase.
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
    // failures_ holds the requested rows that were not listed. They never entered the batch, so
    // the summary line does not count them, yet they still make the exit status 1.
    const bool failed = failures_ > 0 || report.failedCount(TableId::Voice) + report.failedCount(TableId::Log) +
                                             report.notRunCount(TableId::Voice) + report.notRunCount(TableId::Log) >
                                         0;
    finish(failed ? kCliFailed : kCliOk);
  }

  // Serves both ways of downloading. In a batch it only renews the time-out, since awaiting_ is
  // set only for single presses; otherwise it closes the press that step() is waiting on and
  // counts it if nothing was saved.
  void downloadEnded(const DownloadOutcome& outcome) {
    if (phase_ == Batch) restartTimeout();
    if (!awaiting_) return;
    awaiting_ = false;
    if (!outcome.saved) ++failures_;
  }

 private:
  enum Phase { Identifying, Listing, Downloading, Batch, Finished };

  void startTimeout() {
    // Outside a batch this runs once from start(), so the limit covers identification, listing and
    // all single downloads together.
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

  // An empty path means the row has no saved file, and then nothing is printed. Otherwise row 3 of
  // the voice list gives "voice-saved[3]: " and the path.
  void printSavedLine(TableId table, int row) {
    const std::string path = c_.savedFilePath(table, row);
    if (path.empty()) return;
    window_.printLine(std::string(table == TableId::Voice ? "voice-saved[" : "log-saved[") + std::to_string(row) + "]",
                      path);
  }

  bool atRest() {
    return c_.linkAtRest() && window_.button_reconnect().isEnabled();
  }

  // Posted work runs after every task already queued, so labels and
  // messages posted by the receive thread are shown before it.
  void finish(int status) {
    // Set at once, not in the posted task, so that a tick that comes before the loop exits does
    // nothing more.
    phase_ = Finished;
    loop_.post([this, status] { loop_.exit(status); });
  }

  // One tick of the state machine. Each tick either waits, by returning, or takes one step, so the
  // loop stays free to deliver the events the next step depends on.
  void step() {
    if (phase_ == Finished) return;
    const int status = c_.state().g_serial_port_status.load();
    if (phase_ == Identifying) {
      if (status == SERIAL_DISCONNECTED) return finish(kCliFailed);
      // A closed descriptor means failure only after the port has been seen open; before that it
      // is just not open yet. The read thread must have ended too.
      if (c_.port().serialFileDescriptor() == -1 && portWasOpen_ && !c_.port().readThreadRunning()) {
        return finish(kCliFailed);
      }
      if (c_.port().serialFileDescriptor() != -1) portWasOpen_ = true;
      if (status >= CONNECTED_IDLE && status != TRY_RX_VOICE_WAIT && status != TX_VOICE_DOWNLOAD) {
        phase_ = Listing;
        // Posted so that label updates already in the queue are applied before the labels are
        // read. The phase has changed by now, so these lines are printed once.
        loop_.post([this] {
          window_.printLine("model", window_.label_type().text());
          window_.printLine("version", window_.label_version().text());
          window_.printLine("serial", window_.label_serial_number().text());
        });
      }
      return;
    }
    if (phase_ == Listing) {
      if (status == SERIAL_DISCONNECTED) return finish(kCliFailed);
      if (!atRest()) return;
      // The printed index starts at 0 and is the row number that --download-voice and
      // --download-log take.
      for (const auto& [kind, label] : {std::pair{TableId::Voice, "voice"}, std::pair{TableId::Log, "log"}}) {
        const auto rows = window_.rows(kind);
        for (size_t i = 0; i < rows.size(); ++i) {
          window_.printLine(std::string(label) + "[" + std::to_string(i) + "]", rows[i]);
          printSavedLine(kind, static_cast<int>(i));
        }
      }
      phase_ = Downloading;
      // --list-only wins over any download requests given with it.
      if (options_.listOnly) return finish(kCliOk);
      if (anyBatchRequest(options_)) startBatch();
      return;
    }
    // The controller moves the batch on; this phase ends through batchEnded() or the time-out.
    if (phase_ == Batch) return;
    if (awaiting_ || !atRest()) {
      // While a press is awaited, a lost link is not judged here: downloadEnded() has to clear
      // awaiting_ first.
      if (!awaiting_ && status == SERIAL_DISCONNECTED) {
        // The link went away between downloads: what is left cannot run.
        failures_ += static_cast<int>(options_.requests.size() - next_);
        return finish(kCliFailed);
      }
      return;
    }
    // With no requests at all this is true on the first tick at rest after the lists, and the
    // status is 0.
    if (next_ == options_.requests.size()) return finish(failures_ ? kCliFailed : kCliOk);
    const CliRequest request = options_.requests[next_++];
    const bool voice = request.kind == CliRequest::Voice;
    const TableId table = voice ? TableId::Voice : TableId::Log;
    if (request.row >= c_.numberOfRowsInTableView(table)) {
      std::fprintf(stderr, "bnthvxdl-cli: no %s row %d\n", voice ? "voice" : "log", request.row);
      // A missing row does not stop the run: the next tick goes on to the next request, and the
      // failure shows in the exit status.
      ++failures_;
      return;
    }
    (voice ? window_.view_voice_index() : window_.view_log_index()).selectRow(request.row);
    // Set before the press, because the outcome may arrive before the action returns;
    // downloadEnded() would ignore it otherwise.
    awaiting_ = true;
    if (voice) {
      c_.action_button_download_voice();
      // Still awaiting with no transfer active means the press started nothing and no outcome is
      // due, so it counts as failed here. If downloadEnded() already ran, awaiting_ is false and
      // the failure is not counted twice.
      if (awaiting_ && c_.state().g_voice_transfer_active.load() == 0) awaiting_ = false, ++failures_;
    } else {
      c_.action_button_download_log();
      if (awaiting_ && c_.state().g_log_transfer_mode.load() != kLogTransferDownload) awaiting_ = false, ++failures_;
    }
  }

  // The references are to objects owned by runCli(), which must outlive the Session.
  const CliOptions& options_;
  EventLoop& loop_;
  ConsoleWindow& window_;
  ViewController& c_;
  MainLoop::TimerId timer_ = 0;
  MainLoop::TimerId timeout_ = 0;
  Phase phase_ = Identifying;
  bool portWasOpen_ = false;
  bool awaiting_ = false;
  // Index of the next request to press, used only for single downloads; a batch takes all requests
  // at once.
  size_t next_ = 0;
  int failures_ = 0;
};

}  // namespace

// The limits and the default written here repeat the checks in parseCliArguments() and the initial
// value in CliOptions, so change them together.
std::string cliUsage() {
  return "usage: bnthvxdl-cli [--simulate | --port PATH] [--downloads DIR] [--range ITEM]\n"
         "                    [--download-voice ROW|new|all]... [--download-log ROW|new|all]...\n"
         "                    [--list-only]\n"
         "                    [--timeout SECONDS] [--vendor-id HEX] [--product-id HEX] [--verbose]\n"
         "                    [--version] [--help]\n"
         "Identifies the instrument, lists its voice clips and dives, and saves the rows asked for.\n" +
         sharedOptionsHelp() +
         "  --downloads DIR   save into DIR/Bnthvxdl instead of the Downloads folder\n"
         "  --range ITEM      search range item, 0 (1 month) to 5 (5 years)\n"
         "  --download-voice ROW, --download-log ROW  save that row of the list, in command-line order\n"
         "  --download-voice new|all, --download-log new|all  save every listed row not saved yet (new)\n"
         "                    or every listed row (all), one after another, and end with a summary: line\n"
         "  --list-only       print the lists (and which rows are saved) and exit\n"
         "  --timeout SECONDS give up after SECONDS (default 60); in a batch, SECONDS after the last item\n"
         "Exit status: 0 done, 1 rejected, port closed or a download not saved, 2 usage, 3 timeout.\n";
}

// Hands the shared parser a callback for the options that only this program has. The callback
// returns false without touching error for an option it does not know, and sets error when a
// number is malformed or out of range.
ParseOutcome parseCliArguments(const std::vector<std::string>& arguments, CliOptions& options, std::string& error) {
  const OwnOption own = [&options](const std::string& arg, const OptionValue& value, std::string& error) {
    if (arg == "--downloads") {
      const char* folder = value();
      if (folder) options.downloads = folder;
      return folder != nullptr;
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
      // Only the upper end needs a check, as parseInt() has already refused negative numbers.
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
  return parseSharedArguments(arguments, options, error, own);
}

int runCli(const CliOptions& options) {
  if (options.verbose) setLogToStderr(true);
  log(LogLevel::Info, "Bnthvxdl %s starting", BX_VERSION);
  EventLoop loop;
  ConsoleWindow window;
  // The callbacks below capture this pointer by reference: the controller needs them when it is
  // built, and the Session needs the controller. Until it is set, outcomes are dropped.
  Session* session = nullptr;
  std::unique_ptr<UsbRegistry> registry;
  ControllerOptions controllerOptions;
  controllerOptions.vendorId = options.vendorId;
  controllerOptions.productId = options.productId;
  // BNTHVXDL_TODAY=YYYY-MM-DD pins the date the search range counts back
  // from, so that scripted runs give the same lists on any day.
  if (const char* today = std::getenv("BNTHVXDL_TODAY")) {
    CalendarDay day;
    // Unless all three numbers are read, the variable is ignored.
    if (std::sscanf(today, "%4d-%2d-%2d", &day.year, &day.month, &day.day) == 3) {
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
  // Keeps the simulator's own type at hand for plugInstrument() after ownership has moved into
  // registry.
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
  // Null when --port is given, since the port is then opened directly by path.
  controllerOptions.registry = registry.get();
  controllerOptions.examineAttachedAtStartup = true;
  ViewController controller(window, loop, controllerOptions);
  Session driver(options, loop, window, controller);
  session = &driver;

  controller.viewDidLoad();
  // -1 means no --range was given. The handler is called explicitly after the selection so that
  // the controller takes up the new range.
  if (options.range >= 0) {
    window.comboBox_index_search_range().selectItem(options.range);
    controller.comboBoxSelectionDidChange();
  }
  std::thread opener;
  if (options.port) {
    // The node stands for an instrument plugged in just after start-up.
    controller.deviceExist.store(1);
    // Opening runs on its own thread, so the loop need not wait for it. A failure is posted back
    // with copies of its texts, because the thread may have ended by the time it is printed.
    opener = std::thread([&controller, &loop, path = *options.port] {
      const std::string error = controller.openSerialPort(path, 9600);
      if (!error.empty()) {
        loop.post([&loop, error, path] {
          std::fprintf(stderr, "bnthvxdl-cli: %s: %s\n", path.c_str(), error.c_str());
          loop.exit(kCliFailed);
        });
      }
    });
  }
  if (simulatedRegistry) {
    // Plugged in just after start-up, as a person would.
    loop.post([simulatedRegistry, path = simulator->slavePath()] { simulatedRegistry->plugInstrument(path); });
  }
  driver.start();
  const int status = loop.run();
  // The thread uses controller and loop, both local here, so it must end before they are
  // destroyed.
  if (opener.joinable()) opener.join();
  flushLog();
  return status;
}

}  // namespace bx
