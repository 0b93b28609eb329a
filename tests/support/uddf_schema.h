#pragma once
// Validation of a UDDF file against the shared UDDF 3.2.0 schema by xmllint
// (package libxml2-utils), as a logbook program's importer would check it.
#include <string>

namespace bx::test {

// "" when the file validates, else xmllint's messages or why it could not run.
std::string uddfSchemaErrors(const std::string& schema, const std::string& file);

// The value of an XPath 1.0 expression over the file, by xmllint: the
// expression's element names are matched without the UDDF namespace
// ("count(/uddf/gasdefinitions/mix)", "string(//dive[1]//tankpressurebegin)");
// an empty result is "".
std::string uddfXPath(const std::string& file, const std::string& expression);

}  // namespace bx::test
