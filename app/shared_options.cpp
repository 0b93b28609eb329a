#include "app/shared_options.h"

#include <cstdio>

#include "link/usb_discovery.h"

namespace bx {

ParseOutcome parseSharedArguments(const std::vector<std::string>& arguments, SharedOptions& options,
                                  std::string& error, const OwnOption& own) {
  error.clear();
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    const OptionValue value = [&]() -> const char* {
      if (i + 1 >= arguments.size()) {
        error = arg + " needs a value";
        return nullptr;
      }
      return arguments[++i].c_str();
    };
    if (arg == "--help" || arg == "-h") return ParseOutcome::Help;
    if (arg == "--version") return ParseOutcome::Version;
    if (arg == "--simulate") {
      options.simulate = true;
    } else if (arg == "--trip") {
      options.trip = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--port") {
      const char* path = value();
      if (!path) return ParseOutcome::UsageError;
      options.port = path;
    } else if (arg == "--vendor-id" || arg == "--product-id") {
      const char* text = value();
      if (!text) return ParseOutcome::UsageError;
      // The strict rule: 1 to 4 hex digits, an optional 0x, nothing else.
      const auto id = parseUsbId(text);
      if (!id) {
        error = arg + " takes a hexadecimal USB ID, not \"" + text + "\"";
        return ParseOutcome::UsageError;
      }
      (arg == "--vendor-id" ? options.vendorId : options.productId) = *id;
    } else if (!own || !own(arg, value, error)) {
      if (error.empty()) error = "unknown option " + arg;
      return ParseOutcome::UsageError;
    }
  }
  if (options.simulate && options.port) {
    error = "--simulate and --port exclude each other";
    return ParseOutcome::UsageError;
  }
  if (options.trip && !options.simulate) {
    error = "--trip needs --simulate";
    return ParseOutcome::UsageError;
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
         "  --help            print this help and exit\n";
}

std::string versionLine(const std::string& program) { return program + " " BX_VERSION; }

int reportUsageError(const std::string& program, const std::string& error) {
  std::fprintf(stderr, "%s: %s\nTry \"%s --help\" for the options.\n", program.c_str(), error.c_str(), program.c_str());
  return kUsageExitStatus;
}

}  // namespace bx
