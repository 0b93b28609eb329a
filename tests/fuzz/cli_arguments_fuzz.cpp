// The shared command line: arguments split at zero bytes. A run has no
// error text, a usage error always has one that prints safely, and a port
// is only ever the value given after --port.
#include <algorithm>
#include <cctype>

#include "app/shared_options.h"
#include "fuzz_support.h"

using namespace bx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments(1);
  for (size_t i = 0; i < size && arguments.size() < 64; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back().push_back(static_cast<char>(data[i]));
    }
  }
  SharedOptions options;
  std::string error;
  // The programs' own option: "--level N" with N a digit.
  const OwnOption own = [](const GivenOption& given, std::string& err) {
    if (given.name != "--level") return false;
    const std::string& v = *given.value;
    if (v.size() == 1 && std::isdigit(static_cast<unsigned char>(v[0]))) return true;
    err = "bad level";
    return false;
  };
  const ParseOutcome outcome = parseSharedArguments(arguments, options, error, {{"level", true}}, own);
  if (outcome == ParseOutcome::UsageError) {
    fuzz::check(!error.empty(), "a usage error without its text");
  } else {
    fuzz::check(error.empty(), "an error text with outcome " + std::to_string(static_cast<int>(outcome)));
  }
  if (outcome == ParseOutcome::Run && options.port) {
    // "--port PATH", "--port=PATH" or an abbreviation of either.
    bool given = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
      const std::string& a = arguments[i];
      const size_t eq = a.find('=');
      const std::string name = a.substr(0, eq);
      if (name.size() < 3 || std::string("--port").rfind(name, 0) != 0) continue;
      given |= eq != std::string::npos ? a.substr(eq + 1) == *options.port
                                       : i + 1 < arguments.size() && arguments[i + 1] == *options.port;
    }
    fuzz::check(given, "a port that was never given after --port: " + *options.port);
    fuzz::check(!(options.simulate && options.port), "both --simulate and --port");
  }
  return 0;
}
