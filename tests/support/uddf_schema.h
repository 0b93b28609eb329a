#pragma once
// Validation of a UDDF file against the shared UDDF 3.2.0 schema by xmllint
// (package libxml2-utils), as a logbook program's importer would check it.
#include <string>

namespace bx::test {

// "" when the file validates, else xmllint's messages or why it could not run.
std::string uddfSchemaErrors(const std::string& schema, const std::string& file);

}  // namespace bx::test
