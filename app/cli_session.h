#pragma once
// The command-line front end: the controller with the console window,
// driven as a person at the window would drive it: wait for the
// identification, wait for both lists, then press the download buttons one
// after another, each only when the link is at rest.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bx {

struct CliRequest {
  enum Kind { Voice, Log } kind;
  int row;
};

struct CliOptions {
  std::optional<std::string> port;
  bool simulate = false;
  std::optional<std::string> downloads;
  int range = -1;
  std::vector<CliRequest> requests;  // in command-line order
  int timeoutSeconds = 60;
  bool verbose = false;
  uint16_t vendorId = BX_USB_VENDOR_ID;
  uint16_t productId = BX_USB_PRODUCT_ID;
};

enum CliExit { kCliOk = 0, kCliFailed = 1, kCliUsage = 2, kCliTimeout = 3 };

// nullopt on a usage error (error says why); help set for --help.
std::optional<CliOptions> parseCliArguments(int argc, const char* const* argv, std::string& error, bool& help);
std::string cliUsage();

class UsbRegistry;

// Runs the session; returns the exit status. A registry, when given, is
// used for discovery instead of the host's.
int runCli(const CliOptions& options);

}  // namespace bx
