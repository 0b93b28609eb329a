// Any text as a dive CSV through the reader: a file is read whole or refused
// with a message naming its line, in printable text of bounded length; a dive
// read keeps the writer's limits.
#include <string>

#include "fuzz_support.h"
#include "logbook/dive_csv_reader.h"
#include "uddf_checks.h"

using namespace bx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::checkLogLines();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const DiveCsvRead read = ReadDiveCsvText(text);
  if (!read.ok()) {
    fuzz::check(read.error.rfind("line ", 0) == 0 || read.error.find("KB") != std::string::npos,
                "an error that names no line: " + read.error);
    fuzz::check(fuzz::printable(read.error), "a control character in the error");
    fuzz::check(read.error.size() < 400, "an error of " + std::to_string(read.error.size()) + " bytes");
    fuzz::check(read.dive.profile.empty() && !read.dive.entry, "a partial dive beside the error");
    return 0;
  }
  const DiveCsv& d = read.dive;
  fuzz::check(d.profile.size() <= static_cast<size_t>(kDiveCsvMaxRows), "more rows than the writer makes");
  fuzz::check(static_cast<int>(d.profile.size()) == std::min(d.profileSize, kDiveCsvMaxRows),
              "rows other than the profile size says");
  for (size_t i = 0; i < d.profile.size(); ++i) {
    fuzz::check(d.profile[i].timeSeconds == static_cast<int64_t>(i) * d.sampling, "a row out of time order");
  }
  fuzz::checkPrintableLines(DiveWarningWords(d.warning) + RecordWarningWords(0xFF), "warning words");
  return 0;
}
