/*
 * Answers questions about a UDDF file by running xmllint and handing back its text. Both public
 * functions first look for the program in PATH and return a readable message when it is absent, so
 * a comparison in a test fails with the reason in view. XPath expressions are rewritten beforehand
 * so that plain element names match whatever their namespace.
 */
#include "support/uddf_schema.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace bx::test {
namespace {

std::string findXmllint() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    // With "/usr/bin:/bin" the colon at 8 ends the first folder; the next search finds none and is
    // cut to the length, 13. Then start becomes 14 and the loop ends.
    const size_t colon = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, colon - start) + "/xmllint";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return {};
}

// status receives the raw wait status of pclose(), or -1 when no pipe could be opened; 0 means
// success either way it is tested.
std::string runPipe(const std::string& command, int& status) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    status = -1;
    return "cannot run xmllint";
  }
  std::string output;
  std::array<char, 4096> buffer;
  for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) output.append(buffer.data(), n);
  status = ::pclose(pipe);
  return output;
}

bool nameStart(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
bool nameChar(char ch) { return nameStart(ch) || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-'; }

// Each element name (not a function, an attribute, an operator word or
// quoted text) as *[local-name()='name'].
std::string withoutNamespace(const std::string& expression) {
  std::string out;
  char quote = 0;
  for (size_t i = 0; i < expression.size();) {
    const char ch = expression[i];
    // Quoted text is copied unchanged up to the same kind of quote that opened it.
    if (quote) {
      if (ch == quote) quote = 0;
      out += expression[i++];
      continue;
    }
    if (ch == '\'' || ch == '"') {
      quote = ch;
      out += expression[i++];
      continue;
    }
    // A letter begins an element name only if no name character or "@" stands before it. In "@id"
    // the "i" is copied because of the "@", and the "d" because of the "i".
    if (!nameStart(ch) || (i > 0 && (nameChar(expression[i - 1]) || expression[i - 1] == '@'))) {
      out += expression[i++];
      continue;
    }
    size_t end = i;
    while (end < expression.size() && nameChar(expression[end])) ++end;
    const std::string word = expression.substr(i, end - i);
    const bool function = end < expression.size() && expression[end] == '(';
    // The space before tells an operator from an element of the same name: "a div b" keeps div,
    // "/div" is rewritten.
    const bool operatorWord = (word == "and" || word == "or" || word == "div" || word == "mod") && i > 0 &&
                              expression[i - 1] == ' ';
    out += function || operatorWord ? word : "*[local-name()='" + word + "']";
    i = end;
  }
  return out;
}

}  // namespace

std::string uddfXPath(const std::string& file, const std::string& expression) {
  const std::string xmllint = findXmllint();
  if (xmllint.empty()) return "xmllint is not installed (package libxml2-utils)";
  int status = 0;
  // The rewritten names contain single quotes, so the shell gets the expression in double quotes.
  // Standard error is dropped, so a query that prints no result gives "".
  std::string output =
      runPipe(xmllint + " --xpath \"" + withoutNamespace(expression) + "\" '" + file + "' 2>/dev/null", status);
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

std::string uddfSchemaErrors(const std::string& schema, const std::string& file) {
  if (!std::filesystem::exists(schema)) return "the UDDF schema is missing at " + schema;
  const std::string xmllint = findXmllint();
  if (xmllint.empty()) return "xmllint is not installed (package libxml2-utils)";
  int status = 0;
  const std::string output = runPipe(xmllint + " --noout --schema '" + schema + "' '" + file + "' 2>&1", status);
  // Success gives "" whatever was printed; a failure gives a non-empty text even if xmllint stayed
  // silent.
  return status == 0 ? std::string() : output.empty() ? "xmllint failed" : output;
}

}  // namespace bx::test
