#pragma once
// Every saved dive and clip of the folders, with or without an instrument:
// what the window's logbook and the CLI's --list-saved show. The dives are
// read back by the CSV reader (the same code --show-dive and the export
// use), keeping only the summary each row shows; clips are matched to their
// dive by the clip time index.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "logbook/clip_dive_match.h"
#include "logbook/dive_csv_reader.h"

namespace bx {

struct SavedDive {
  std::string fileName;  // the CSV's name in the log folder
  std::string path;
  std::optional<WallClockTime> entry;  // empty: a placeholder date, or the file was not read
  int diveTimeMinutes = 0;
  int maxDepthCm = 0;
  std::string error;          // the file could not be read, and why; then no values
  std::vector<size_t> clips;  // indexes into SavedLogbook::clips, in time order
  std::vector<int> clipOffsetSeconds;
  bool ok() const { return error.empty(); }
};

struct LogbookTotals {
  int dives = 0;               // readable dives
  int64_t minutesUnderWater = 0;
  int deepestCm = 0;
  int longestMinutes = 0;
  int clips = 0;
};

struct SavedLogbook {
  std::vector<SavedDive> dives;   // newest first; undated and unreadable files last, by name
  std::vector<SavedClip> clips;   // newest first
  std::vector<int> diveOfClip;    // per clip: index into dives, or -1
  LogbookTotals totals;
  std::string error;              // a folder could not be listed (a missing one is empty)
};

SavedLogbook ReadSavedLogbook(const std::string& logFolder, const std::string& voiceFolder);

// --list-saved: the totals line, then one line per dive (date, time, dive
// time, max depth, file name) with its clips indented under it (offset from
// the entry), then the clips of no dive. Lines end in "\n".
std::string SavedLogbookText(const SavedLogbook& logbook);

// "2023-05-15", "05:30", "45 min", "18.34 m": the fields of a row.
std::string SavedDiveDateText(const SavedDive& dive);
std::string SavedDiveTimeText(const SavedDive& dive);
// "12.5" hours from minutes, one decimal.
std::string HoursText(int64_t minutes);
// "18.34" from centimetres, as the CSV writes depths.
std::string DepthText(int cm);

}  // namespace bx
