#include "support/uddf_schema.h"

#include <unistd.h>

#include <array>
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

}  // namespace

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
