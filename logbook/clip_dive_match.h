#pragma once
// Which saved voice clips were recorded during which dive.
//
// The rule: a clip belongs to a dive when its recording time lies between the
// dive's entry and exit time, both ends included, to the minute. Both sides
// are compared as the lists show them:
// - the dive's entry date and time and its exit time are the block's BCD
//   fields, which the instrument keeps in UTC, converted to Japan Standard
//   Time for the dive log list, the CSV's date and time lines and its name;
// - the clip's date and time are the digits of its voice index entry, which
//   the program never converts: the voice list row and the WAV name
//   (20YY-MM-DD_HH-MM_<minutes>_voice.wav) show them as the instrument sent
//   them, on the clock the instrument displays.
// The program takes that displayed clock to be Japan Standard Time, the zone
// it shows the dive times in: the dive block is stamped in UTC and shifted by
// the program, the voice index is stamped in local time and shown as it is.
// Both are then Japan Standard Time wall-clock minutes and compare directly;
// no zone arithmetic is done here. (Were an instrument to stamp its clips in
// UTC, every clip would read 9 hours early and fall outside its dive; the
// voice index carries no zone to tell.) A clip's time has no seconds (the WAV name
// has none), so the offset from the entry is a whole number of minutes.
//
// The exit line has a time of day only: an exit time earlier than the entry
// time is on the next day (a dive past midnight). A dive whose entry or exit
// is a placeholder has no span and no clips.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "logbook/dive_csv_reader.h"
#include "logbook/wall_clock.h"

namespace bx {

struct SavedClip {
  std::string path;      // voice folder + "/" + file name
  std::string fileName;  // 20YY-MM-DD_HH-MM_<minutes>_voice.wav
  WallClockTime recorded;            // as the name gives it
  std::optional<int64_t> recordedAt; // WallClockMinutes; empty for a name that is no calendar time
  int lengthMinutes = 0;             // the minutes the name carries
};

// Reads a WAV name of the voice download's pattern; nullopt for any other
// name (digits where digits belong, no extra characters).
std::optional<SavedClip> ParseSavedClipName(const std::string& fileName);

struct SavedClipList {
  std::vector<SavedClip> clips;  // in name order, which is time order
  std::string error;             // the folder could not be read (a missing folder is no error)
};
// The saved clips of a voice folder: regular files whose names match.
SavedClipList ListSavedClips(const std::string& voiceFolder);

// Entry and exit of a dive in wall-clock minutes.
struct DiveSpan {
  int64_t entry = 0;
  int64_t exit = 0;
};
std::optional<DiveSpan> DiveSpanOf(const DiveCsv& dive);

bool ClipDuringDive(const SavedClip& clip, const DiveSpan& span);

struct DiveClip {
  size_t clip = 0;         // index into the list given
  int offsetSeconds = 0;   // from the entry time
};
// The clips of one dive, in the order of the list.
std::vector<DiveClip> ClipsOfDive(const DiveCsv& dive, const std::vector<SavedClip>& clips);

// The clips of many dives without a pass over every clip per dive: the
// clips' times sorted once, each dive a binary search and a walk over its
// own clips. Holds a reference to the list, which must outlive it.
class ClipTimeIndex {
 public:
  explicit ClipTimeIndex(const std::vector<SavedClip>& clips);
  // The same as ClipsOfDive(dive, clips), in the order of the list.
  std::vector<DiveClip> clipsOf(const DiveCsv& dive) const;

 private:
  const std::vector<SavedClip>& clips_;
  std::vector<std::pair<int64_t, size_t>> byTime_;  // (recordedAt, index into clips)
};

// "2023/05/15 05:42 2min", the voice list's row text for the clip.
std::string SavedClipRowText(const SavedClip& clip);

}  // namespace bx
