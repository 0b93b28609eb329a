// The command line of bnthvxdl-cli, its own options and the shared ones:
// arguments split at zero bytes. A run has no error text and a usage error
// always has one; what a run takes is in range (a search range item, a
// time-out, row numbers), every value is one that was given right after
// its option, and the offline commands never take an instrument.
#include <algorithm>

#include "cli/cli_session.h"
#include "fuzz_support.h"

using namespace bx;

namespace {

// "--opt VALUE", "--opt=VALUE" or an unambiguous abbreviation of either.
bool givenAfter(const std::vector<std::string>& arguments, const std::string& option, const std::string& value) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    const size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    if (name.size() < 3 || option.rfind(name, 0) != 0) continue;
    if (eq != std::string::npos ? a.substr(eq + 1) == value : i + 1 < arguments.size() && arguments[i + 1] == value)
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments(1);
  for (size_t i = 0; i < size && arguments.size() < 64; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back().push_back(static_cast<char>(data[i]));
    }
  }
  CliOptions options;
  std::string error;
  const ParseOutcome outcome = parseCliArguments(arguments, options, error);
  if (outcome == ParseOutcome::UsageError) {
    fuzz::check(!error.empty(), "a usage error without its text");
    return 0;
  }
  fuzz::check(error.empty(), "an error text with outcome " + std::to_string(static_cast<int>(outcome)));
  if (outcome != ParseOutcome::Run) return 0;

  fuzz::check(options.range >= -1 && options.range <= 5, "a search range item outside 0..5");
  fuzz::check(options.timeoutSeconds >= 1, "a time-out under a second");
  const auto downloadOptions = std::count_if(arguments.begin(), arguments.end(), [](const std::string& a) {
    return a.rfind("--download-", 0) == 0;
  });
  fuzz::check(options.requests.size() <= static_cast<size_t>(downloadOptions), "a download nobody asked for");
  for (const CliRequest& request : options.requests) {
    fuzz::check(request.scope != CliRequest::One || request.row >= 0, "a negative row");
  }
  const std::pair<const char*, const std::optional<std::string>*> paths[] = {
      {"--port", &options.port},
      {"--downloads", &options.downloads},
      {"--show-dive", &options.showDive},
      {"--export-uddf", &options.exportUddf},
  };
  for (const auto& [option, value] : paths) {
    if (*value) fuzz::check(givenAfter(arguments, option, **value), std::string("a value never given after ") + option);
  }
  fuzz::check(!(options.simulate && options.port), "both --simulate and --port");
  const int offline = (options.showDive ? 1 : 0) + (options.listSaved ? 1 : 0) + (options.exportUddf ? 1 : 0);
  fuzz::check(offline <= 1, "two offline commands");
  // An export may follow the downloads of a run; alone, it and the other
  // offline commands take no instrument.
  if (options.showDive || options.listSaved || (options.exportUddf && options.requests.empty())) {
    fuzz::check(!options.port && !options.simulate && options.requests.empty() && options.range < 0,
                "an offline command that takes an instrument");
  }
  return 0;
}
