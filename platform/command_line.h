#pragma once
// The GNU command line every program of the project reads: long options
// with their value as "--opt VALUE" or "--opt=VALUE", unambiguous
// abbreviations, "--" ending the options, and one wording for every usage
// error ("PROGRAM: WHAT" and where the options are described).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace bx {

struct KnownOption {
  std::string name;  // without the dashes: "port"
  bool takesValue = false;
  char shortName = 0;  // e.g. 'h'; 0 for none
};

struct GivenOption {
  std::string name;  // "--port", as it is named in errors
  std::optional<std::string> value;
};

struct ReadOptions {
  std::vector<GivenOption> options;  // in command-line order, up to an error
  std::string error;                 // empty when the whole line was read
};

// arguments without the program name. Operands are refused: none of the
// programs takes one.
ReadOptions readOptions(const std::vector<std::string>& arguments, const std::vector<KnownOption>& knownOptions);

// A usage error text by key, localised where a lookup is installed, else
// english; %1, %2 replaced by the arguments.
std::string usageText(const char* key, const char* english, const std::vector<std::string>& arguments);
// The usage error texts, localised where a lookup is installed.
std::string unknownOptionText(const std::string& option);
std::string needsValueText(const std::string& option);
std::string unexpectedArgumentText(const std::string& argument);
// "OPTION applies only with WHEN".
std::string onlyWithText(const std::string& option, const std::string& when);

// "PROGRAM: ERROR" and where the options are described, on standard error;
// returns the usage exit status, 2.
int reportUsageError(const std::string& program, const std::string& error);

// Flushes out; the reason of its first failure is kept for outputWritten,
// as the failed bytes are gone once the stream has taken its error.
void flushOutput(std::FILE* out = stdout);

// Flushes out and tells whether everything written to it arrived; when not
// ("> /dev/full"), prints "PROGRAM: standard output: REASON" on standard
// error.
bool outputWritten(const std::string& program, std::FILE* out = stdout);

}  // namespace bx
