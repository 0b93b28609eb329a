#pragma once
// The command line both front ends share: where the instrument comes from
// (--simulate, --port PATH), which USB ids to watch for, --verbose, and the
// two that end the program at once (--help, --version). Each program adds
// its own options through a hook; the rules for the shared ones, and the
// wording of their errors, are the same in both.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bx {

struct SharedOptions {
  bool simulate = false;
  bool trip = false;  // the simulator serves a week's dive trip (with --simulate only)
  std::optional<std::string> port;
  bool verbose = false;
  uint16_t vendorId = BX_USB_VENDOR_ID;
  uint16_t productId = BX_USB_PRODUCT_ID;
};

enum class ParseOutcome { Run, Help, Version, UsageError };

// A usage error leaves the program with this status, in both front ends.
inline constexpr int kUsageExitStatus = 2;

// Gives the value of the option being read; nullptr (and the error set)
// when the command line ends first.
using OptionValue = std::function<const char*()>;
// A program's own option. Returns true when it took arg. Returning false
// with error left empty means the option is unknown; with error set, that
// its value is wrong.
using OwnOption = std::function<bool(const std::string& arg, const OptionValue& value, std::string& error)>;

// arguments without the program name.
ParseOutcome parseSharedArguments(const std::vector<std::string>& arguments, SharedOptions& options,
                                  std::string& error, const OwnOption& own = {});

// The lines of --help that describe the shared options.
std::string sharedOptionsHelp();
// "PROGRAM VERSION", the answer to --version.
std::string versionLine(const std::string& program);
// "PROGRAM: ERROR" and where the options are described, on standard error;
// returns kUsageExitStatus.
int reportUsageError(const std::string& program, const std::string& error);

}  // namespace bx
