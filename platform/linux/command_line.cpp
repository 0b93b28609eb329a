/*
 * Reads a command line against a table of known options, words the usage errors, and reports
 * output that could not be written. readOptions hands the table to getopt_long and stops at the
 * first bad option, leaving its text in read.error, the kind of text reportUsageError prints.
 * getopt keeps its state in process-wide variables, so two scans must not overlap. The messages go
 * through usageText, which falls back to the English wording given here. flushOutput and
 * outputWritten share one stored errno, so the cause of an early failure outlives later calls.
 */
#include "platform/command_line.h"

#include <getopt.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/localized.h"
#include "platform/os_error.h"

namespace bx {
namespace {

// A long option's code: above every short option's character.
constexpr int kLongBase = 256;

}  // namespace

// Without the translation tables the lookup knows the texts by key only.
std::string usageText(const char* key, const char* english, const std::vector<std::string>& arguments) {
  // An unknown key comes back unchanged, which is the sign to use the English text.
  std::string text = localized(key, arguments);
  if (text != key) return text;
  text = english;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string mark = "%";
    mark += std::to_string(i + 1);
    // Only the first occurrence of each mark is filled: with one argument "-x", "unknown option
    // %1" becomes "unknown option -x".
    if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), arguments[i]);
  }
  return text;
}

namespace {

// "--name" of an argument that may carry "=value".
std::string optionWord(const std::string& argument) { return argument.substr(0, argument.find('=')); }

}  // namespace

std::string unknownOptionText(const std::string& option) {
  return usageText("usage_unknown_option", "unknown option %1", {option});
}
std::string needsValueText(const std::string& option) {
  return usageText("usage_needs_value", "%1 needs a value", {option});
}
std::string unexpectedArgumentText(const std::string& argument) {
  return usageText("usage_unexpected_argument", "unexpected argument \"%1\"", {argument});
}
std::string onlyWithText(const std::string& option, const std::string& when) {
  return usageText("usage_only_with", "%1 applies only with %2", {option, when});
}

ReadOptions readOptions(const std::vector<std::string>& arguments, const std::vector<KnownOption>& knownOptions) {
  ReadOptions read;
  std::vector<option> table;
  std::string shortOptions = ":";  // ':' reports a missing value apart
  for (size_t i = 0; i < knownOptions.size(); ++i) {
    // The code carries the table index: the third option gets 256 + 2 = 258, so it cannot clash
    // with a short option's character.
    table.push_back({knownOptions[i].name.c_str(), knownOptions[i].takesValue ? required_argument : no_argument, nullptr,
                     kLongBase + static_cast<int>(i)});
    if (knownOptions[i].shortName) shortOptions += std::string(1, knownOptions[i].shortName) + (knownOptions[i].takesValue ? ":" : "");
  }
  table.push_back({nullptr, 0, nullptr, 0});
  // getopt_long permutes its argv: work on copies.
  std::vector<std::string> copies;
  copies.reserve(arguments.size() + 1);
  copies.emplace_back("program");
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers are taken only once copies is complete, since a later growth would move the
  // strings.
  for (std::string& copy : copies) argv.push_back(copy.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copies.size());

  auto knownWithCode = [&](int code) -> const KnownOption* {
    // Undoes the coding of the table: 258 - 256 gives index 2. Smaller codes are short option
    // characters and are searched by name; a shortName of zero means there is none.
    if (code >= kLongBase && code - kLongBase < static_cast<int>(knownOptions.size())) return &knownOptions[code - kLongBase];
    for (const KnownOption& known : knownOptions) {
      if (known.shortName && known.shortName == code) return &known;
    }
    return nullptr;
  };
  optind = 0;  // a whole new scan (glibc)
  // getopt prints nothing itself; the error travels back in read.error.
  opterr = 0;
  for (;;) {
    const int code = getopt_long(argc, argv.data(), shortOptions.c_str(), table.data(), nullptr);
    if (code == -1) break;
    // optind has normally moved past the argument in question, so the word before it is the one to
    // name.
    const std::string current = optind - 1 < argc && optind >= 1 ? argv[optind - 1] : "";
    if (code == ':') {
      const KnownOption* known = knownWithCode(optopt);
      // A known option is named in its long form, even when its short form was typed.
      read.error = needsValueText(known ? "--" + known->name : optionWord(current));
      return read;
    }
    if (code == '?') {
      // For a long option given "=value" against its declaration, getopt_long puts that option's
      // code into optopt; for an unknown long option optopt is 0.
      if (const KnownOption* known = knownWithCode(optopt); known && optopt >= kLongBase) {
        read.error = usageText("usage_takes_no_value", "%1 takes no value", {"--" + known->name});
      } else if (optopt) {
        read.error = unknownOptionText(std::string("-") + static_cast<char>(optopt));
      } else {
        // Unknown, or an abbreviation of more than one option.
        const std::string word = optionWord(current);
        int matches = 0;
        // Counts the names that begin with the typed word: "--ver" fits both "--verbose" and
        // "--version", so it is ambiguous. A bare "--" prefix is too short to count.
        for (const KnownOption& known : knownOptions) matches += word.size() > 2 && ("--" + known.name).rfind(word, 0) == 0;
        read.error = matches > 1 ? usageText("usage_ambiguous_option", "ambiguous option %1", {word})
                                 : unknownOptionText(word);
      }
      return read;
    }
    const KnownOption* known = knownWithCode(code);
    if (!known) continue;
    GivenOption given{"--" + known->name, std::nullopt};
    // An empty value is still a value: "--name=" gives "", not nullopt.
    if (known->takesValue) given.value = optarg ? optarg : "";
    read.options.push_back(std::move(given));
  }
  // getopt_long has moved the plain arguments behind the options, so optind now stands at the
  // first of them. The options read so far stay in the result.
  if (optind < argc) read.error = unexpectedArgumentText(argv[optind]);
  return read;
}

// Both lines go to stderr, which keeps them out of piped output. The 2 returned is the customary
// exit status for wrong usage.
int reportUsageError(const std::string& program, const std::string& error) {
  const std::string hint =
      usageText("usage_try_help", "Try \"%1 --help\" for the options.", {program});
  std::fprintf(stderr, "%s: %s\n%s\n", program.c_str(), error.c_str(), hint.c_str());
  return 2;
}

namespace {
std::atomic<int> g_firstOutputError{0};
}  // namespace

void flushOutput(std::FILE* out) {
  if (std::fflush(out) == 0) return;
  int none = 0;
  // The exchange succeeds only while the stored value is 0, so a later failure does not replace
  // the first cause.
  g_firstOutputError.compare_exchange_strong(none, errno);
}

bool outputWritten(const std::string& program, std::FILE* out) {
  // Cleared so that the fallback below cannot pick up an errno left by an unrelated call.
  errno = 0;
  flushOutput(out);
  // The stream's error flag is sticky: a write that failed long before still shows here, even when
  // this last flush succeeds.
  if (!std::ferror(out)) return true;
  const int kept = g_firstOutputError.load();
  // The first kept error wins, then that of this flush; EIO stands in when neither left a number.
  const int error = kept ? kept : errno ? errno : EIO;
  std::fprintf(stderr, "%s: %s: %s\n", program.c_str(),
               usageText("output_not_written", "standard output could not be written", {}).c_str(),
               osErrorText(error).c_str());
  return false;
}

}  // namespace bx
