#pragma once
// The command-line front end: the controller with the console window,
// driven as a person at the window would drive it: wait for the
// identification, wait for both lists, then press the download buttons one
// after another, each only when the link is at rest.
#include <optional>
#include <string>
#include <vector>

#include "app/shared_options.h"

namespace bx {

struct CliRequest {
  enum Kind { Voice, Log } kind;
  int row;
  // One row, or every listed row without a saved file ("new"), or all.
  enum Scope { One, New, All } scope = One;
};

struct CliOptions : SharedOptions {
  std::optional<std::string> downloads;
  int range = -1;
  std::vector<CliRequest> requests;  // in command-line order
  int timeoutSeconds = 60;
  bool listOnly = false;  // print the lists and exit
  // Work on saved files, with no instrument: one of them at most.
  std::optional<std::string> showDive;    // --show-dive FILE.csv
  std::optional<std::string> exportUddf;  // --export-uddf FILE; may follow the downloads of the run
  bool listSaved = false;                 // --list-saved: the saved dives and clips
};

enum CliExit { kCliOk = 0, kCliFailed = 1, kCliUsage = kUsageExitStatus, kCliTimeout = 3 };

// arguments without the program name; error says why on a usage error.
ParseOutcome parseCliArguments(const std::vector<std::string>& arguments, CliOptions& options, std::string& error);
std::string cliUsage();

// Runs the session; returns the exit status. A registry, when given, is
// used for discovery instead of the host's.
int runCli(const CliOptions& options);

}  // namespace bx
