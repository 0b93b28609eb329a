// The CLI's command line: the shared options and its own, and which of them
// go together.
#include <cstdlib>
#include <set>

#include "cli/cli_session.h"

namespace bx {
namespace {

// Reads a whole decimal number from 0 to 1000000 and writes value only on success. The test on
// *end refuses trailing text, so "12x" fails, and the test for empty text is needed because strtol
// would return 0 for it with *end already at the terminator. A number too large for long comes
// back as LONG_MAX and fails the upper limit. Leading blanks and a plus sign pass, as strtol skips
// them.
bool parseInt(const std::string& text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || v < 0 || v > 1000000) return false;
  value = static_cast<int>(v);
  return true;
}

// The flag beside each name tells whether the option takes a value. Names stand here without
// dashes, while takeOption compares them with dashes; a new option needs an entry here and a
// branch there.
const std::vector<KnownOption> kCliOptions = {
    {"downloads", true},      {"show-dive", true}, {"export-uddf", true}, {"download-voice", true},
    {"download-log", true},   {"list-only", false}, {"range", true},      {"timeout", true},
    {"list-saved", false},
};

// Stores one option of the CLI's own in options. A refused value returns false with error filled
// in; an unknown name returns false and leaves error as it was.
bool takeOption(const GivenOption& given, CliOptions& options, std::string& error) {
  const std::string& arg = given.name;
  const std::string text = given.value.value_or("");
  if (arg == "--downloads") {
    options.downloads = text;
  } else if (arg == "--show-dive") {
    options.showDive = text;
  } else if (arg == "--export-uddf") {
    options.exportUddf = text;
  } else if (arg == "--list-only") {
    options.listOnly = true;
  } else if (arg == "--list-saved") {
    options.listSaved = true;
  } else if (arg == "--download-voice" || arg == "--download-log") {
    const auto kind = arg == "--download-voice" ? CliRequest::Voice : CliRequest::Log;
    int number = 0;
    if (text == "new" || text == "all") {
      // The row is -1 because the scope decides: Session::startBatch tests the scope first and
      // expands it into rows once the lists are known.
      options.requests.push_back({kind, -1, text == "new" ? CliRequest::New : CliRequest::All});
    } else if (parseInt(text, number)) {
      // Whether the row exists cannot be told before the lists are read, so 500 passes here and
      // the session reports it if the list is shorter.
      options.requests.push_back({kind, number});
    } else {
      error = usageText("usage_bad_row", "%1 takes a row number, new or all, not \"%2\"", {arg, text});
      return false;
    }
  } else if (arg == "--range" || arg == "--timeout") {
    int number = 0;
    if (!parseInt(text, number)) {
      error = usageText("usage_bad_number", "%1 takes a whole number, not \"%2\"", {arg, text});
      return false;
    }
    // Negative numbers have already failed in parseInt. Item 0 is a valid choice, and runCli
    // applies any range that is at least 0.
    if (arg == "--range" && number > 5) {
      error = usageText("usage_range_items", "%1 takes an item from 0 to 5", {arg});
      return false;
    }
    // With 0 the session's stall test would be met on its first step, ending the run before
    // anything could move.
    if (arg == "--timeout" && number < 1) {
      error = usageText("usage_timeout_minimum", "%1 takes at least 1 second", {arg});
      return false;
    }
    (arg == "--range" ? options.range : options.timeoutSeconds) = number;
  } else {
    return false;
  }
  return true;
}

// Options that do not apply to the chosen mode are refused, not ignored.
ParseOutcome checkModes(const CliOptions& options, const std::set<std::string>& given, std::string& error) {
  // The order matters when several are given: this is the one the messages name first.
  const char* offline = options.showDive     ? "--show-dive"
                        : options.listSaved  ? "--list-saved"
                        : options.exportUddf ? "--export-uddf"
                                             : nullptr;
  // --export-uddf may also follow the downloads of a run.
  const bool exportAfterDownload =
      options.exportUddf && !options.showDive && !options.listSaved && !options.requests.empty();
  // Counted before the other checks, so that two saved-file commands are reported as a clash
  // between themselves.
  const int offlineCommands = (options.showDive ? 1 : 0) + (options.listSaved ? 1 : 0) + (options.exportUddf ? 1 : 0);
  if (offlineCommands > 1) {
    // With --list-saved and --export-uddf, offline is the former and this gives the latter. With
    // all three, the message names --show-dive and --list-saved.
    const char* other = options.showDive && options.listSaved ? "--list-saved" : "--export-uddf";
    error = usageText("usage_exclude", "%1 and %2 exclude each other", {offline, other});
  } else if (offline && !exportAfterDownload) {
    // Saved files only: no instrument, no downloads, nothing to wait for.
    for (const char* online : {"--simulate", "--port", "--range", "--download-voice", "--download-log", "--list-only",
                               "--timeout", "--vendor-id", "--product-id"}) {
      // Looks at what was typed, not at the stored values: --timeout 60 equals the default and
      // would otherwise go unnoticed. --downloads is not in the list because these modes read from
      // that folder.
      if (given.count(online)) {
        error = usageText("usage_needs_no_instrument", "%1 needs no instrument: leave out %2", {offline, online});
        return ParseOutcome::UsageError;
      }
    }
    return ParseOutcome::Run;
  } else if (options.listOnly && !options.requests.empty()) {
    // Also reached with --export-uddf when downloads are requested, since exportAfterDownload
    // skips the branch above.
    error = usageText("usage_exclude", "%1 and %2 exclude each other", {"--list-only", "--download-voice/--download-log"});
  } else {
    return ParseOutcome::Run;
  }
  return ParseOutcome::UsageError;
}

}  // namespace

// The modes are checked only after the whole line is parsed, so the order of options does not
// matter. Help, Version and UsageError are returned without that check.
ParseOutcome parseCliArguments(const std::vector<std::string>& arguments, CliOptions& options, std::string& error) {
  const OwnOption own = [&options](const GivenOption& option, std::string& error) {
    return takeOption(option, options, error);
  };
  const ParseOutcome outcome = parseSharedArguments(arguments, options, error, kCliOptions, own);
  if (outcome == ParseOutcome::Run) return checkModes(options, options.given, error);
  return outcome;
}

// The limits, the default time-out and the exit statuses are written out by hand here, so a change
// to them in the code needs one here too. The text ends with its own newline because main prints
// it with fputs, which adds none.
std::string cliUsage() {
  return "usage: bnthvxdl-cli [--simulate [--trip] | --port PATH] [--downloads DIR] [--range ITEM]\n"
         "                    [--download-voice ROW|new|all]... [--download-log ROW|new|all]...\n"
         "                    [--timeout SECONDS] [--vendor-id HEX] [--product-id HEX] [--verbose]\n"
         "       bnthvxdl-cli [--simulate [--trip] | --port PATH] [--downloads DIR] [--range ITEM] --list-only\n"
         "       bnthvxdl-cli [--downloads DIR] --show-dive FILE.csv\n"
         "       bnthvxdl-cli [--downloads DIR] --export-uddf FILE\n"
         "       bnthvxdl-cli [--downloads DIR] --list-saved\n"
         "       bnthvxdl-cli --version | --help\n"
         "Identifies the instrument, lists its voice clips and dives, and saves the rows asked for.\n"
         "With --show-dive, --list-saved or --export-uddf alone it reads saved files only; no instrument\n"
         "is needed.\n" +
         sharedOptionsHelp() +
         "  --downloads DIR   save into DIR/Bnthvxdl instead of the Downloads folder\n"
         "  --range ITEM      search range item, 0 (1 month) to 5 (5 years)\n"
         "  --download-voice ROW, --download-log ROW  save that row of the list, in command-line order\n"
         "  --download-voice new|all, --download-log new|all  save every listed row not saved yet (new)\n"
         "                    or every listed row (all), one after another, and end with a summary: line\n"
         "  --list-only       print the lists (and which rows are saved) and exit\n"
         "  --timeout SECONDS give up when nothing has moved for SECONDS (default 60): no reply,\n"
         "                    no byte of a transfer, no item ended\n"
         "  --show-dive FILE.csv  print a saved dive: its summary, one profile line a minute,\n"
         "                    and the saved clips recorded during it\n"
         "  --export-uddf FILE    write every saved dive and clip to FILE as one UDDF logbook;\n"
         "                    after the downloads when the run has any\n"
         "  --list-saved      print every saved dive (newest first) with its clips, and the totals\n"
         "Exit status: 0 done, 1 rejected, port closed, a download not saved, a file not read,\n"
         "nothing exported or standard output not written, 2 usage, 3 timeout, 130 SIGINT, 143 SIGTERM.\n";
}

}  // namespace bx
