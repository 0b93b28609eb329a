#include "cli/cli_session.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include <unistd.h>

#include "app/batch_summary.h"
#include "cli/console_window.h"
#include "cli/progress_line.h"
#include "app/folders.h"
#include "app/staging_sweep.h"
#include "app/view_controller.h"
#include "logbook/logbook_export.h"
#include "logbook/saved_logbook.h"
#include "link/simulated_registry.h"
#include "link/usb_discovery.h"
#include "registry/host_registry.h"
#include "platform/localized.h"
#include "platform/localized_reason.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/termination_signals.h"
#include "sim/instrument.h"

namespace bx {
namespace {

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

// "Clip 3 of 25"; in english in a build without the translation tables.
std::string progressLabel(TableId table, int position, int total) {
  const std::string text = batchProgressText(table, position, total);
  if (text.rfind("batch_progress_", 0) != 0) return text;
  return std::string(table == TableId::Voice ? "Clip " : "Dive ") + std::to_string(position) + " of " +
         std::to_string(total);
}

// "PATH: step: REASON" and, where the reason has one, what to do about it.
std::string openFailureText(const std::string& path, const SerialOpenFailure& failure) {
  std::string text = (path.empty() ? std::string() : path + ": ") + failure.error;
  if (!failure.reason.empty()) text += ": " + localizedReason(failure.reason);
  if (const char* hint = serialOpenHintKey(failure.osError)) {
    const bool permission = failure.osError == EACCES || failure.osError == EPERM;
    text += "\n" + cliText(hint, permission ? "install the udev rule 70-bnthvxdl.rules or join the dialout group, "
                                               "then log out and in again and plug the instrument in again "
                                               "(see man bnthvxdl-cli)"
                                             : "another program is using the port: close it (or stop ModemManager) "
                                               "and plug the instrument in again (see man bnthvxdl-cli)");
  }
  return text;
}

// Drives the controller from a 50 ms timer on the main loop.
class Session {
 public:
  Session(const CliOptions& options, EventLoop& loop, ConsoleWindow& window, ViewController& controller,
          bool terminal)
      : options_(options), loop_(loop), window_(window), c_(controller), progressLine_(stderr, terminal) {
    window_.setBeforeLine([this] { progressLine_.clear(); });
  }

  void start() { timer_ = loop_.startTimer(50, [this] { step(); }); }

  // SIGINT or SIGTERM: a batch says what it saved before the run ends.
  void stopped() {
    progressLine_.clear();
    if (phase_ != Batch) return;
    BatchReport report = batchSoFar_;
    for (int t = 0; t < 2; ++t) report.notRun[t] = std::max(0, batchTotal_[t] - report.saved[t] - report.failed[t]);
    std::printf("summary: %s\n", batchSummaryLine(report).c_str());
    flushOutput(stdout);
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
    for (const BatchItem& item : items) ++batchTotal_[static_cast<int>(item.table)];
    if (!c_.startBatch(std::move(items))) {
      std::fprintf(stderr, "bnthvxdl-cli: the batch could not start: the link is busy\n");
      finish(kCliFailed);
    }
  }

  // After the summary message (each saved row has named its file when it
  // ended): the counts on one line, and why each failed item failed.
  void batchEnded(const BatchReport& report) {
    if (phase_ != Batch) return;
    progressLine_.clear();
    std::string line = batchSummaryLine(report);
    std::printf("summary: %s\n", line.c_str());
    flushOutput(stdout);
    for (const BatchReport::Failure& failure : report.failures) {
      const char* table = failure.item.table == TableId::Voice ? "voice" : "log";
      printEscapedLines(stderr, "bnthvxdl-cli: ",
                        std::string(table) + " row " + std::to_string(failure.item.row) + ": " + localizedReason(failure.reason));
    }
    const int notRun = report.notRunCount(TableId::Voice) + report.notRunCount(TableId::Log);
    if (notRun > 0) {
      std::fprintf(stderr, "bnthvxdl-cli: %s\n",
                   cliText("cli_batch_not_run", "%1 item(s) not started", std::to_string(notRun)).c_str());
    }
    const bool failed = failures_ > 0 || report.failedCount(TableId::Voice) + report.failedCount(TableId::Log) +
                                             notRun > 0;
    if (failed) saidWhy_ = true;
    finish(failed ? kCliFailed : kCliOk);
  }

  // False when the run ended for a reason the session has not printed.
  bool saidWhy() const { return saidWhy_; }

  void downloadEnded(const Outcome& outcome) {
    stall_.moved(ProgressClock::now());
    const TableId table = outcome.kind == Outcome::Voice ? TableId::Voice : TableId::Log;
    if (outcome.saved) printSavedLine(table, rowSavedAs(table, outcome.path));
    if (phase_ == Batch) {
      (outcome.saved ? batchSoFar_.saved : batchSoFar_.failed)[static_cast<int>(table)]++;
      return;
    }
    if (!awaiting_) return;
    awaiting_ = false;
    if (!outcome.saved) ++failures_;
    // The controller ends a transfer as soon as its link is gone, before
    // the next step sees the closed port: remember what was in flight.
    endedByClosedPort_ = !outcome.saved && c_.port().serialFileDescriptor() == -1;
  }

 private:
  enum Phase { Identifying, Listing, Downloading, Batch, Finished };

  // The row whose saved file is path; -1 when none is.
  int rowSavedAs(TableId table, const std::string& path) {
    for (int row = 0; row < c_.numberOfRowsInTableView(table); ++row) {
      if (c_.savedFilePath(table, row) == path) return row;
    }
    return -1;
  }

  // How far the item in flight has got, when one is.
  std::optional<ItemProgress> transferInFlight() {
    const LinkEngine& link = c_.engine();
    const bool voice = link.clip().active();
    const bool log = link.diveDownloadInFlight();
    if (!voice && !log) return std::nullopt;
    ItemProgress progress;
    const TableId table = voice ? TableId::Voice : TableId::Log;
    if (phase_ == Batch) {
      const int ended = batchSoFar_.saved[0] + batchSoFar_.saved[1] + batchSoFar_.failed[0] + batchSoFar_.failed[1];
      progress.label = progressLabel(table, ended + 1, batchTotal_[0] + batchTotal_[1]);
    } else {
      progress.label = progressLabel(table, static_cast<int>(next_), static_cast<int>(options_.requests.size()));
    }
    progress.percent = window_.progress();
    if (voice) {
      progress.totalBytes = std::max<int64_t>(0, link.clip().bytesExpected());
      progress.doneBytes = std::clamp<int64_t>(link.clip().bytesReceived(), 0, progress.totalBytes);
      // From the bytes: the bar may still show the item before.
      if (progress.totalBytes > 0) {
        progress.percent = 100.0 * static_cast<double>(progress.doneBytes) / static_cast<double>(progress.totalBytes);
      }
    }
    return progress;
  }

  // Anything that moves is progress: a step of the link, a byte of a
  // transfer, a block of the log, an item that ends.
  std::string linkState() {
    const LinkEngine& link = c_.engine();
    return std::to_string(link.status()) + ":" + std::to_string(link.clip().bytesReceived()) + ":" +
           std::to_string(link.diveWalkPosition()) + ":" + std::to_string(link.divesHeld()) + ":" +
           std::to_string(link.diveDownloadInFlight()) + ":" + std::to_string(window_.progress()) + ":" +
           std::to_string(c_.numberOfRowsInTableView(TableId::Voice)) + ":" +
           std::to_string(c_.numberOfRowsInTableView(TableId::Log));
  }

  // What the run was doing when nothing moved any more.
  std::string inFlightText() {
    if (const auto progress = transferInFlight()) {
      return cliText("cli_timed_out_transfer", "while downloading %1", progress->label) + ": " +
             progressAmount(*progress);
    }
    switch (phase_) {
      case Identifying:
        if (!portWasOpen_) return cliText("cli_timed_out_waiting", "while waiting for an instrument");
        return cliText("cli_timed_out_identifying", "while identifying the instrument");
      case Listing:
        return cliText("cli_timed_out_listing", "while reading its lists");
      default:
        return cliText("cli_timed_out_between", "between downloads");
    }
  }

  // The progress line and the time-out, on every step.
  bool watchProgress() {
    const auto now = ProgressClock::now();
    stall_.observe(linkState(), now);
    if (const auto progress = transferInFlight()) progressLine_.show(*progress, now);
    if (stall_.stalledFor(now) < std::chrono::seconds(options_.timeoutSeconds)) return false;
    progressLine_.clear();
    std::fprintf(stderr, "bnthvxdl-cli: %s\n",
                 cliText("cli_timed_out", "timed out: nothing moved for %1 s", std::to_string(options_.timeoutSeconds))
                     .append(" ")
                     .append(inFlightText())
                     .c_str());
    phase_ = Finished;
    loop_.exit(kCliTimeout);
    return true;
  }

  void printSavedLine(TableId table, int row) {
    if (row < 0) return;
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
    if (watchProgress()) return;
    // A batch ends itself, also when the port closes, with its summary.
    if (phase_ == Batch) return;
    if (checkPort()) return;
    const int status = c_.engine().status();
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
      if (awaiting_ && !c_.engine().clip().active()) awaiting_ = false, ++failures_;
    } else {
      c_.action_button_download_log();
      if (awaiting_ && !c_.engine().diveDownloadInFlight()) awaiting_ = false, ++failures_;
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
        // Let go for its reply, or for want of one.
        if (window_.lastMessage() == localized("target_model_error")) {
          return fail(cliText("cli_not_identified_kind",
                              "the instrument was not identified: its reply to \"#kind\" names another model"));
        }
        return fail(cliText("cli_not_answering", "the instrument does not answer \"#kind\""));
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
  ProgressLine progressLine_;
  StallWatch stall_{ProgressClock::now()};
  BatchReport batchSoFar_;  // counted as the items end, for a signal
  int batchTotal_[2] = {0, 0};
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
std::unique_ptr<TerminationSignals> endOnTerminationSignals(EventLoop& loop, std::function<void()> stopping) {
  std::string error;
  auto watch = watchTerminationSignals(
      [&loop, stopping = std::move(stopping)](int signalNumber) {
        loop.post([&loop, stopping, signalNumber] {
          if (stopping) stopping();
          loop.exit(stoppedBySignal(signalNumber));
        });
      },
      error);
  if (!watch) log(LogLevel::Warning, "signals not watched: %s", error.c_str());
  return watch;
}

}  // namespace

int showDive(const CliOptions& options) {
  const auto paths = DataPathsUnder(options.downloads);
  const ShowDiveResult shown = ShowDive(*options.showDive, paths ? paths->voiceFolder : std::string());
  if (!shown.ok()) {
    std::fprintf(stderr, "bnthvxdl-cli: %s\n", consoleText(localizedReason(shown.error)).c_str());
    return kCliFailed;
  }
  printEscapedLines(stdout, "", shown.text);
  return kCliOk;
}

int listSaved(const CliOptions& options) {
  const auto paths = DataPathsUnder(options.downloads);
  if (!paths) {
    std::fprintf(stderr, "bnthvxdl-cli: no Downloads folder is known: name one with --downloads DIR\n");
    return kCliFailed;
  }
  const SavedLogbook book = ReadSavedLogbook(paths->logFolder, paths->voiceFolder);
  printEscapedLines(stdout, "", SavedLogbookText(book));
  return book.error.empty() ? kCliOk : kCliFailed;
}

int exportLogbook(const CliOptions& options) {
  const auto paths = DataPathsUnder(options.downloads);
  if (!paths) {
    std::fprintf(stderr, "bnthvxdl-cli: no Downloads folder is known: name one with --downloads DIR\n");
    return kCliFailed;
  }
  LogbookExportRequest request;
  request.logFolder = paths->logFolder;
  request.voiceFolder = paths->voiceFolder;
  request.outputPath = *options.exportUddf;
  // No instrument here: the identity comes from an earlier export, if any.
  // A signal during the export lets it finish (its file is renamed into
  // place whole, or not at all) and then ends the run with its status.
  std::atomic<int> caught{0};
  std::string signalError;
  auto signalWatch = watchTerminationSignals([&caught](int signalNumber) { caught.store(signalNumber); }, signalError);
  // On a terminal, a progress line redrawn in place, at most a hundred times.
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  int shown = -1;
  const LogbookExportReport report = ExportLogbook(request, [&](int done, int total) {
    const int percent = total > 0 ? done * 100 / total : 100;
    if (terminal && percent != shown) {
      shown = percent;
      std::fprintf(stderr, "\rexporting: %d of %d dives (%d%%)", done, total, percent);
      if (done == total) std::fputc('\n', stderr);
    }
    return true;  // a signal lets the export finish (see above)
  });
  signalWatch.reset();
  for (const SkippedFile& skipped : report.skipped) {
    std::printf("skipped: %s: %s\n", consoleText(skipped.name).c_str(), consoleText(localizedReason(skipped.reason)).c_str());
  }
  if (!report.ok()) {
    const std::string why = report.busy ? cliText("export_busy", kExportBusyError) : localizedReason(report.error);
    std::fprintf(stderr, "bnthvxdl-cli: %s: %s\n", consoleText(*options.exportUddf).c_str(), consoleText(why).c_str());
    if (const int signalNumber = caught.load()) return stoppedBySignal(signalNumber);
    return kCliFailed;
  }
  std::printf("exported: %d dives, %d clips (%d on a dive) to %s\n", report.divesWritten, report.clipsWritten,
              report.clipsOnDives, consoleText(*options.exportUddf).c_str());
  if (const int signalNumber = caught.load()) return stoppedBySignal(signalNumber);
  return kCliOk;
}

int runCli(const CliOptions& options) {
  if (options.verbose) setLogToStderr(true);
  log(LogLevel::Info, "Bnthvxdl %s starting", BX_VERSION);
  if (options.showDive) return showDive(options);
  if (options.listSaved) return listSaved(options);
  if (options.exportUddf && options.requests.empty()) return exportLogbook(options);
  noteMissingSystemLog("bnthvxdl-cli", options.verbose);
  if (const auto paths = DataPathsUnder(options.downloads)) SweepStaleStagingFiles(*paths);
  EventLoop loop;
  Session* session = nullptr;
  // Declared after the loop, so it ends (and posts nothing more) first.
  auto signalWatch = endOnTerminationSignals(loop, [&session] {
    if (session) session->stopped();
  });
  ConsoleWindow window(stdout, ::isatty(STDOUT_FILENO) == 1);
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
  controllerOptions.downloadEnded = [&session](const Outcome& outcome) {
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
  Session driver(options, loop, window, controller, ::isatty(STDERR_FILENO) == 1);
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
  session = nullptr;
  if (status == kCliFailed && !driver.saidWhy()) {
    // Only the controller's start-up ends the run unannounced: its folders
    // could not be made (the message line above names which).
    std::fprintf(stderr, "bnthvxdl-cli: %s\n",
                 cliText("cli_folders_not_made",
                         "the download folders could not be made: name a writable folder with --downloads DIR")
                     .c_str());
  }
  if (opener.joinable()) opener.join();
  // The downloads done, the logbook of everything saved, in the same run.
  // The loop is over: a signal during the export ends the run at once, as
  // it does an export alone (the sweep removes its staging file later).
  if (options.exportUddf && status == kCliOk) {
    signalWatch.reset();
    return exportLogbook(options);
  }
  flushLog();
  return status;
}

}  // namespace bx
