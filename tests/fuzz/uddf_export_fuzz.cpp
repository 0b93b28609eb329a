// The logbook export of any folder: dive CSVs, clip names and the instrument
// store's files made from the input, the instrument's identity as device
// text. Whatever is readable goes into a document that is well-formed and
// valid, every string escaped; the saved logbook's listing stays printable.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "logbook/export_staging.h"
#include "logbook/instrument_store.h"
#include "logbook/logbook_export.h"
#include "logbook/saved_logbook.h"
#include "uddf_checks.h"

using namespace bx;

namespace {

// The input's parts, split at each 0x00 byte.
std::vector<std::string> parts(const uint8_t* data, size_t size) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      out.emplace_back();
    } else {
      out.back() += static_cast<char>(data[i]);
    }
  }
  return out;
}

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

// Parts: model, serial, firmware, instruments.txt, dive-instruments.txt,
// clip names (one a line), then one CSV text each.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::checkLogLines();
  fuzz::Scratch::instance().reset();
  const std::string root = fuzz::Scratch::instance().path();
  const std::string log = root + "/log", voice = root + "/voice";
  std::filesystem::create_directories(log);
  std::filesystem::create_directories(voice);
  auto p = parts(data, size);
  p.resize(std::max<size_t>(p.size(), 6));
  write(root + "/" + kInstrumentsFileName, p[3]);
  write(root + "/" + kDiveInstrumentsFileName, p[4]);
  for (size_t start = 0; start <= p[5].size();) {
    const size_t end = std::min(p[5].find('\n', start), p[5].size());
    const std::string name = p[5].substr(start, end - start);
    if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..") write(voice + "/" + name, "RIFF");
    start = end + 1;
  }
  for (size_t i = 6; i < p.size() && i < 6 + 20; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "2023-05-%02zu_05-30_45_profile.csv", i - 5);
    write(log + "/" + name, p[i]);
  }
  // As the controller does on identification, then on a save of the first dive.
  InstrumentStore store;
  store.identified(root, {p[0], p[1], p[2]});
  store.diveSaved(log + "/2023-05-01_05-30_45_profile.csv");

  const std::string output = root + "/logbook.uddf";
  const LogbookExportReport report = ExportLogbook({log, voice, output, {p[0], p[1], p[2]}, 1700000000});
  fuzz::check(!std::filesystem::exists(ExportStagingPath(output)), "the staging file was left");
  if (report.ok()) {
    std::ifstream in(output, std::ios::binary);
    const std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fuzz::checkUddfDocument(document);
  } else {
    fuzz::check(report.error.rfind("nothing to export", 0) == 0, "an export that failed: " + report.error);
  }
  const SavedLogbook book = ReadSavedLogbook(log, voice);
  fuzz::check(book.totals.dives == report.divesWritten || !report.ok(), "the listing and the export count other dives");
  fuzz::checkPrintableLines(SavedLogbookText(book), "the saved logbook");
  return 0;
}
