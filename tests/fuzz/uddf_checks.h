#pragma once
// What the logbook harnesses check of a UDDF document: well-formed XML of
// the shapes our writer makes (one root, tags that close in order, quoted
// attributes, only the five entities, only characters XML 1.0 allows),
// every id unique and every reference naming one, numbers and dates as the
// schema types them; and, when BX_FUZZ_SCHEMA names the schema (the corpus
// replay sets it), validation by xmllint.
#include <string>

namespace bx::fuzz {

void checkUddfDocument(const std::string& document);
// The text a terminal would get: printable but for line ends.
void checkPrintableLines(const std::string& text, const char* what);

}  // namespace bx::fuzz
