/*
 * Reads the options that the programs share and hands any other to the caller's own handler.
 * readOptions first splits the whole line, then the options are applied in order, and rules
 * between options are checked last, when all are known. On a usage error, error holds the text and
 * the options read before it stay set. The rest of the code prints the help, the version and a
 * note about lost log lines.
 */
#include "app/shared_options.h"

#include <cstdio>
#include <cstdlib>

#include "link/usb_discovery.h"
#include "platform/localized.h"
#include "platform/system_log.h"

namespace bx {

ParseOutcome parseSharedArguments(const std::vector<std::string>& arguments, SharedOptions& options,
                                  std::string& error, const std::vector<KnownOption>& own,
                                  const OwnOption& handle) {
  // Must start empty: further down, an empty error after the handler refuses an option means that
  // it gave no text of its own.
  error.clear();
  std::vector<KnownOption> knownOptions = {{"help", false, 'h'}, {"version", false},   {"simulate", false},
                                   {"trip", false},      {"verbose", false},   {"port", true},
                                   {"vendor-id", true},  {"product-id", true}};
  knownOptions.insert(knownOptions.end(), own.begin(), own.end());
  const ReadOptions read = readOptions(arguments, knownOptions);
    // In order: --help and --version end the reading where they stand, also
  // before a usage error later on the line.
  for (const GivenOption& given : read.options) {
    const std::string& arg = given.name;
    // Noted by name, so the check at the end can tell an ID given on the line from one that was
    // not.
    options.given.insert(arg);
    if (arg == "--help") return ParseOutcome::Help;
    if (arg == "--version") return ParseOutcome::Version;
    if (arg == "--simulate") {
      options.simulate = true;
    } else if (arg == "--trip") {
      options.trip = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--port") {
      // "--port=" does have a value, but an empty one, and is refused like a missing one.
      if (given.value->empty()) {
        error = needsValueText(arg);
        return ParseOutcome::UsageError;
      }
      options.port = *given.value;
    } else if (arg == "--vendor-id" || arg == "--product-id") {
      // The strict rule: 1 to 4 hex digits, an optional 0x, nothing else.
      const auto id = parseUsbId(*given.value);
      if (!id) {
        error = usageText("usage_bad_usb_id", "%1 takes a hexadecimal USB ID, not \"%2\"", {arg, *given.value});
        return ParseOutcome::UsageError;
      }
      (arg == "--vendor-id" ? options.vendorId : options.productId) = *id;
    } else if (!handle || !handle(given, error)) {
      // A text set by the handler is kept; the general one is for an option that nobody took.
      if (error.empty()) error = unknownOptionText(arg);
      return ParseOutcome::UsageError;
    }
  }
  // Reported only after the loop, so that a --help or --version read before the bad argument still
  // wins.
  if (!read.error.empty()) {
    error = read.error;
    return ParseOutcome::UsageError;
  }
  if (options.simulate && options.port) {
    error = usageText("usage_exclude", "%1 and %2 exclude each other", {"--simulate", "--port"});
    return ParseOutcome::UsageError;
  }
  // Checked after the loop, so --trip may stand before --simulate on the line.
  if (options.trip && !options.simulate) {
    error = onlyWithText("--trip", "--simulate");
    return ParseOutcome::UsageError;
  }
  // The ids pick the instrument out of what USB offers: a given node or the
  // simulator is not looked for.
  for (const char* id : {"--vendor-id", "--product-id"}) {
    if (options.given.count(id) && (options.simulate || options.port)) {
      error = onlyWithText(
          id, usageText("usage_usb_only", "an instrument found on USB, not with --simulate or --port", {}));
      return ParseOutcome::UsageError;
    }
  }
  return ParseOutcome::Run;
}

std::string sharedOptionsHelp() {
  return "  --simulate        plug in the built-in simulated instrument\n"
         "  --trip            with --simulate: the simulator holds a week's dive trip (40 dives, 25 clips)\n"
         "  --port PATH       take PATH as the serial node of an instrument plugged in after start-up\n"
         "  --vendor-id HEX   USB vendor ID to watch for (1 to 4 hex digits, optional 0x)\n"
         "  --product-id HEX  USB product ID to watch for\n"
         "  --verbose         copy every log line to standard error\n"
         "  --version         print the version and exit\n"
         "  --help            print this help and exit\n"
         "An option's value follows it (--port PATH) or is joined with = (--port=PATH).\n";
}

void noteMissingSystemLog(const std::string& program, bool verbose) {
  const char* toStderr = std::getenv("BNTHVXDL_LOG_STDERR");
  // The note is printed only when log lines would go nowhere. The variable counts as off when it
  // is unset, empty or "0".
  if (verbose || (toStderr && *toStderr && std::string(toStderr) != "0") || systemLogPresent()) return;
  std::string text = localized("no_system_log");
  // Getting the id itself back means there is no translated text, so the English one is used.
  if (text == "no_system_log") {
    text = "no system log here (/dev/log is missing): log lines are not kept; --verbose shows them on standard error";
  }
  std::fprintf(stderr, "%s: %s\n", program.c_str(), text.c_str());
}

// BX_VERSION has to be a string literal, as it is joined to the blank before it at compile time.
std::string versionLine(const std::string& program) { return program + " " BX_VERSION; }

}  // namespace bx
