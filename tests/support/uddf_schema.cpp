#include "support/uddf_schema.h"

#include <filesystem>

#include "support/run_program.h"

namespace bx::test {

std::string UddfSchemaErrors(const std::string& file) {
  const std::string schema = BX_UDDF_SCHEMA;
  if (!std::filesystem::exists(schema)) return "the UDDF schema is missing at " + schema;
  if (runProgram("command -v xmllint >/dev/null").status != 0) {
    return "xmllint is not installed (package libxml2-utils)";
  }
  const ProgramRun run = runProgram("xmllint --noout --schema '" + schema + "' '" + file + "' 2>&1");
  return run.status == 0 ? std::string() : run.output.empty() ? "xmllint failed" : run.output;
}

}  // namespace bx::test
