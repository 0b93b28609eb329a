#pragma once
// The logbook export and the text view of one dive: the operations behind
// "export the saved dives as one UDDF file" and "show a dive" that the
// window and the command line call. Both take folders and paths and return
// their outcome by value; neither needs an instrument.
#include <cstdint>
#include <functional>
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

// Called after each dive file with (done, total), from the thread that runs
// the export; false cancels it (the earlier file stays as it was).
using ExportProgress = std::function<bool(int done, int total)>;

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
  bool cancelled = false;  // the progress callback said stop
  bool busy = false;       // another export into the same path is running
  bool ok() const { return error.empty(); }
};

// Reads every dive CSV of the log folder (names of the download's pattern
// only) one at a time, writing each into the document and dropping it before
// the next, so memory does not grow with the logbook; skips and names those
// that cannot be read or have no entry date; links each dive to the clips
// recorded during it and to the instrument it was saved from (the
// instrument store beside the log folder). The UDDF is written beside
// outputPath under a lock and renamed into place, so an earlier file stays
// whole when anything fails, and a second export into the same path is
// refused while one runs. Nothing to export (no dive, no clip) is an error
// and writes no file.
LogbookExportReport ExportLogbook(const LogbookExportRequest& request, const ExportProgress& progress = {});
// The same for one dive CSV of the log folder (its file name) and the clips
// recorded during it; that file not read is an error.
LogbookExportReport ExportDive(const LogbookExportRequest& request, const std::string& csvFileName,
                               const ExportProgress& progress = {});

// "2023-05-15_05-30_45_profile.csv", also with the date placeholders.
bool IsDiveCsvName(std::string_view name);

// The dive computers (model, serial number, firmware) an earlier export of
// ours wrote; none when there is no such file or it does not say.
std::vector<InstrumentIdentity> InstrumentsFromUddf(const std::string& path);
// The first of them; empty fields when there is none.
InstrumentIdentity InstrumentIdentityFromUddf(const std::string& path);

// The dive CSV names of a folder (the download's pattern only) in name
// order, which is entry order; false with error when the folder exists but
// cannot be listed (a missing folder is an empty list).
bool ListDiveCsvNames(const std::string& folder, std::vector<std::string>& names, std::string& error);

// Text of the message an export refused as busy carries.
inline constexpr const char* kExportBusyError = "another export into this file is running";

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
