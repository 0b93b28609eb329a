// The text --show-dive prints of any readable CSV, with clips named from the
// input in the voice folder: printable lines, the clips it lists recorded
// during the dive.
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "logbook/clip_dive_match.h"
#include "logbook/logbook_export.h"
#include "uddf_checks.h"

using namespace bx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::checkLogLines();
  fuzz::Scratch::instance().reset();
  const std::string root = fuzz::Scratch::instance().path();
  std::filesystem::create_directories(root + "/voice");
  fuzz::FuzzInput in(data, size);
  // Up to four clip names from the input, then the CSV.
  const int clips = in.byte() % 5;
  for (int i = 0; i < clips; ++i) {
    const std::string name = in.text(in.byte() % 48);
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." ||
        name.find('\0') != std::string::npos) {
      continue;
    }
    std::ofstream(root + "/voice/" + name) << "RIFF";
  }
  const auto rest = in.rest();
  const std::string csv = root + "/dive.csv";
  std::ofstream(csv, std::ios::binary).write(reinterpret_cast<const char*>(rest.data()), static_cast<std::streamsize>(rest.size()));
  const ShowDiveResult shown = ShowDive(csv, root + "/voice");
  if (!shown.ok()) {
    fuzz::check(fuzz::printable(shown.error.substr(csv.size())), "a control character in the error");
    return 0;
  }
  fuzz::checkPrintableLines(shown.text, "the dive text");
  fuzz::check(shown.text.ends_with('\n'), "the dive text does not end its last line");
  const DiveCsvRead read = ReadDiveCsvFile(csv);
  const auto saved = ListSavedClips(root + "/voice");
  const auto during = ClipsOfDive(read.dive, saved.clips);
  for (const auto& clip : saved.clips) {
    bool listed = false;
    for (const auto& c : during) listed = listed || saved.clips[c.clip].fileName == clip.fileName;
    fuzz::check(listed == (shown.text.find(clip.fileName) != std::string::npos), "a clip listed against the rule: " + clip.fileName);
  }
  return 0;
}
