#pragma once
// From the lists and the saved files to what the dive pane shows: which file
// a list row was saved as, the clips the voice list shows (saved or not),
// the dive view of a dive read back from its CSV, and which dive a clip was
// recorded in. The clip-to-dive rule and its clock are those of
// divelog/clip_dive_match.h.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dive_view_model.h"
#include "logbook/clip_dive_match.h"
#include "logbook/dive_csv_reader.h"
#include "app/window.h"

namespace bx {

// The file name the download gives the file of a list row: the voice row
// "2023/05/15 05:42 2min" is "2023-05-15_05-42_2_voice.wav", the dive row
// "2023/05/15 05:30 42min" is "2023-05-15_05-30_42_profile.csv" (both rows
// and names are made from the same fields). nullopt for a row of any other
// shape: row text comes from the instrument and only digits (and the date
// placeholders of a dive) may become part of a path.
std::optional<std::string> SavedFileNameOfRow(TableId table, std::string_view rowText);

// A clip the voice list shows, or a saved one it does not show (a narrower
// search range).
struct ListedClip {
  SavedClip clip;      // path: where the download saves it
  bool saved = false;  // the file is there
  int voiceRow = -1;   // -1: not in the voice list
  std::string label;   // the voice list's row text
};

// The voice rows in list order, then the saved clips of voiceFolder that
// no row names.
std::vector<ListedClip> ListClips(const std::vector<std::string>& voiceRows, const std::string& voiceFolder);
// The same from a listing of the folder made before (ListSavedClips), so
// that a list growing row by row does not read the folder again each time.
std::vector<ListedClip> ListClips(const std::vector<std::string>& voiceRows, const std::string& voiceFolder,
                                  const std::vector<SavedClip>& savedClips);

// The profile records a chart shows: the first 504. A profile size past the
// block's room gives more rows in the file, made of header bytes.
inline constexpr int kDiveViewMaxPoints = 504;

// The pane's view of a dive read back from its CSV, with a marker for every
// clip recorded during it at its offset from the entry.
DiveViewModel DiveViewOf(const DiveCsv& dive, std::string title, int logRow, const std::vector<ListedClip>& clips);

// The span of a dive the list shows but that is not saved: the entry of
// the row and its dive time ("2023/05/15 05:30 42min" is 05:30 to 06:12).
std::optional<DiveSpan> DiveSpanOfRow(std::string_view logRowText);

// The index of the first span the clip was recorded in, or -1.
int DiveOfClip(const SavedClip& clip, const std::vector<std::optional<DiveSpan>>& spans);

}  // namespace bx
