#pragma once
// The command line both front ends share: where the instrument comes from
// (--simulate, --port PATH), which USB ids to watch for, --verbose, and the
// two that end the program at once (--help, --version). Each program adds
// its own options through a hook; the rules for the shared ones, and the
// wording of their errors, are the same in both.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/command_line.h"

namespace bx {

struct SharedOptions {
  bool simulate = false;
  bool trip = false;  // the simulator serves a week's dive trip (with --simulate only)
  std::optional<std::string> port;
  bool verbose = false;
  uint16_t vendorId = BX_USB_VENDOR_ID;
  uint16_t productId = BX_USB_PRODUCT_ID;
  // The names of the options given ("--port"), for a program's check of
  // which of them apply to the mode chosen.
  std::set<std::string> given;
};

enum class ParseOutcome { Run, Help, Version, UsageError };

// A usage error leaves the program with this status, in both front ends.
inline constexpr int kUsageExitStatus = 2;

// A program's own option, as read from the command line. Returns false
// with error set when its value is wrong.
using OwnOption = std::function<bool(const GivenOption& given, std::string& error)>;

// arguments without the program name; own names the program's own options
// and handle takes each of them as it comes.
ParseOutcome parseSharedArguments(const std::vector<std::string>& arguments, SharedOptions& options,
                                  std::string& error, const std::vector<KnownOption>& own = {},
                                  const OwnOption& handle = {});

// The lines of --help that describe the shared options.
std::string sharedOptionsHelp();
// Where the host has no system log (a container), says once on standard
// error that log lines are not kept and that --verbose shows them; nothing
// when they go to standard error already.
void noteMissingSystemLog(const std::string& program, bool verbose);
// "PROGRAM VERSION", the answer to --version.
std::string versionLine(const std::string& program);

}  // namespace bx
