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
    const size_t colon = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, colon - start) + "/xmllint";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return {};
}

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

bool nameChar(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

// Each element name in a step (after "/" or at the start, not a function
// call, not an attribute) as *[local-name()='name'].
std::string withoutNamespace(const std::string& expression) {
  std::string out;
  for (size_t i = 0; i < expression.size();) {
    const bool stepStart = i == 0 || expression[i - 1] == '/' || expression[i - 1] == '(';
    if (stepStart && nameChar(expression[i])) {
      size_t end = i;
      while (end < expression.size() && (nameChar(expression[end]) || std::isdigit(static_cast<unsigned char>(expression[end])))) ++end;
      if (end < expression.size() && expression[end] == '(') {
        out += expression.substr(i, end - i);
      } else {
        out += "*[local-name()='" + expression.substr(i, end - i) + "']";
      }
      i = end;
    } else {
      out += expression[i++];
    }
  }
  return out;
}

}  // namespace

std::string uddfXPath(const std::string& file, const std::string& expression) {
  const std::string xmllint = findXmllint();
  if (xmllint.empty()) return "xmllint is not installed (package libxml2-utils)";
  int status = 0;
  std::string output = runPipe(xmllint + " --xpath \"" + withoutNamespace(expression) + "\" '" + file + "' 2>/dev/null", status);
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

std::string uddfSchemaErrors(const std::string& schema, const std::string& file) {
  if (!std::filesystem::exists(schema)) return "the UDDF schema is missing at " + schema;
  const std::string xmllint = findXmllint();
  if (xmllint.empty()) return "xmllint is not installed (package libxml2-utils)";
  const std::string command = xmllint + " --noout --schema '" + schema + "' '" + file + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "cannot run xmllint";
  std::string output;
  std::array<char, 4096> buffer;
  for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  return status == 0 ? std::string() : output.empty() ? "xmllint failed" : output;
}

}  // namespace bx::test
