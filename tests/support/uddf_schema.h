#pragma once
// A validating parser's verdict on a UDDF file: xmllint against the UDDF
// 3.2.0 schema the project keeps beside its sources.
#include <string>

namespace bx::test {

// "" when the file validates; else xmllint's messages, or why it could not
// run (no schema, no xmllint).
std::string UddfSchemaErrors(const std::string& file);

}  // namespace bx::test
