#pragma once
// The logbook export and the text view of one dive: the operations behind
// "export the saved dives as one UDDF file" and "show a dive" that the
// window and the command line call. Both take folders and paths and return
// their outcome by value; neither needs an instrument.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logbook/clip_dive_match.h"
#include "logbook/dive_csv_reader.h"
#include "logbook/uddf_writer.h"

namespace bx {

struct LogbookExportRequest {
  std::string logFolder;    // the dive CSVs
  std::string voiceFolder;  // the saved WAVs; may be missing
  std::string outputPath;   // the UDDF file
  InstrumentIdentity instrument;        // when unknown, an earlier export at outputPath may tell it
  std::optional<int64_t> exportTimeUtc; // seconds since 1970 UTC; now when empty
};

struct SkippedFile {
  std::string name;    // file name (or folder) that was not taken
  std::string reason;  // e.g. "line 4: sampling: \"x\" is not a number"
};

struct LogbookExportReport {
  int divesWritten = 0;
  int clipsWritten = 0;  // every saved clip, as an audio entry
  int clipsOnDives = 0;  // of them, those linked from a dive
  std::vector<SkippedFile> skipped;
  std::string error;     // empty when the file was written
  bool ok() const { return error.empty(); }
};

// Reads every dive CSV of the log folder (names of the download's pattern
// only), skips and names those that cannot be read or have no entry date,
// lists the saved clips, and writes the UDDF beside outputPath before
// renaming it into place, so an earlier file stays whole when anything
// fails. Nothing to export (no dive, no clip) is an error and writes no file.
LogbookExportReport ExportLogbook(const LogbookExportRequest& request);
// The same for one dive CSV of the log folder (its file name) and the clips
// recorded during it; that file not read is an error.
LogbookExportReport ExportDive(const LogbookExportRequest& request, const std::string& csvFileName);

// "2023-05-15_05-30_45_profile.csv", also with the date placeholders.
bool IsDiveCsvName(std::string_view name);

// The dive computer's model and serial number an earlier export of ours
// wrote; empty fields when there is none or it does not say.
InstrumentIdentity InstrumentIdentityFromUddf(const std::string& path);

// The path of target relative to the folder of the file `from`, with "/"
// separators; the absolute path when there is no relative one.
std::string PathRelativeToFile(const std::string& from, const std::string& target);

struct ShowDiveResult {
  std::string text;   // lines ending in "\n"
  std::string error;  // the file could not be read: "<csvPath>: why"
  bool ok() const { return error.empty(); }
};

// The summary of the dive CSV at csvPath, one profile line per minute (time,
// depth, temperature) and, when voiceFolder is given, the saved clips
// recorded during the dive with their offset. Field names are the file's own
// words, so scripts can read the text as well as people.
ShowDiveResult ShowDive(const std::string& csvPath, const std::string& voiceFolder = {});
std::string DiveText(const DiveCsv& dive, const std::vector<SavedClip>* clips);

}  // namespace bx
