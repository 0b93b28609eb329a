#pragma once
// What the dive pane shows of one dive: plain values, filled from a dive read
// back from its CSV file and the clips recorded during it. No toolkit here,
// so the controller side can build and test it without a window.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "logbook/saved_names.h"

namespace bx {

// One profile record: record i sits at i x sampling seconds from entry.
struct DiveProfilePoint {
  double seconds = 0;       // from entry
  double depthM = 0;
  double temperatureC = 0;
  std::uint8_t warning = 0;  // the record's flag byte as the instrument sent it
};

struct DiveSummary {
  double maxDepthM = 0;
  double averageDepthM = 0;
  int diveTimeMinutes = 0;
  std::optional<double> lowestTemperatureC;  // none without a profile
  std::uint8_t warning = 0;  // the dive's flag byte as the instrument sent it
};

// A voice clip recorded during the dive.
struct ClipMarker {
  double offsetSeconds = 0;  // from entry
  std::string label;         // as its voice list row shows it
  std::string wavPath;       // empty while the clip is not saved
  int voiceRow = -1;         // row in the voice list

  bool saved() const { return !wavPath.empty(); }
};

struct DiveViewModel {
  bool saved = false;  // false: the pane offers the download instead of a chart
  std::string title;   // the dive's list row text (entry date and time)
  int logRow = -1;     // row in the dive log list
  DiveSummary summary;
  std::vector<DiveProfilePoint> points;
  std::vector<ClipMarker> clips;
  std::string unreadable;  // not shown: the saved file could not be read, and why
};

// The warning bits a dive or record reports, as the dive files name them
// (logbook/saved_names.h). Bit 6 carries no warning and is never reported.
inline bool hasReportedWarning(std::uint8_t flags) { return (flags & kReportedWarningMask) != 0; }

// The word ids of the set bits, in bit order.
inline std::vector<std::string> warningTextIds(std::uint8_t flags) {
  std::vector<std::string> ids;
  for (const auto& word : kDiveWarningWords) {
    if (flags & word.mask) ids.push_back(DiveWarningTextId(word));
  }
  return ids;
}

}  // namespace bx
