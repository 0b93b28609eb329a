/*
 * Turns list rows and saved files into what the dive pane shows. A row's text becomes a file name
 * through rowStamp and the name checks, and that name ties the row to a file in the folder.
 * ListClips joins rows and files on it, and DiveViewOf places the clips recorded during a dive on
 * its time axis. DiveSpanOfRow works out a span from the row text alone, for DiveOfClip to match
 * clips against. Nothing is kept between calls.
 */
#include "app/dive_view_builder.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "logbook/logbook_export.h"
#include "logbook/saved_names.h"

namespace bx {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "yyyy/MM/dd HH:mm <N>min" into "yyyy-MM-dd_HH-mm_<N>": the separators of
// a name in place of those of a row. The name check that follows decides
// what the characters may be.
std::optional<std::string> rowStamp(std::string_view row) {
  constexpr size_t kStamp = 17;  // "2023/05/15 05:30 "
  // At least one character must stand between the 17-character stamp and "min", so the shortest
  // row that passes has 21, as "2023/05/15 05:42 2min" does. This also keeps the fixed indexes
  // below in range.
  if (row.size() <= kStamp + 3 || !row.ends_with("min")) return std::nullopt;
  if (row[4] != '/' || row[7] != '/' || row[10] != ' ' || row[13] != ':' || row[16] != ' ') return std::nullopt;
  const std::string_view minutes = row.substr(kStamp, row.size() - kStamp - 3);
  if (!std::all_of(minutes.begin(), minutes.end(), isDigit)) return std::nullopt;
  std::string stamp(row.substr(0, kStamp));
  stamp[4] = stamp[7] = '-';
  stamp[10] = stamp[16] = '_';
  stamp[13] = '-';
  stamp += minutes;
  return stamp;
}

}  // namespace

std::optional<std::string> SavedFileNameOfRow(TableId table, std::string_view rowText) {
  auto stamp = rowStamp(rowText);
  if (!stamp) return std::nullopt;
  if (table == TableId::Voice) {
    std::string name = ClipFileName(*stamp);
    // rowStamp checks the separators and the minutes but not the date and time characters, so the
    // name parser decides here whether the text may become a file name.
    if (!ParseSavedClipName(name)) return std::nullopt;
    return name;
  }
  std::string name = DiveFileName(*stamp);
  if (!IsDiveCsvName(name)) return std::nullopt;
  return name;
}

std::vector<ListedClip> ListClips(const std::vector<std::string>& voiceRows, const std::string& voiceFolder) {
  if (voiceFolder.empty()) return ListClips(voiceRows, voiceFolder, {});
  return ListClips(voiceRows, voiceFolder, ListSavedClips(voiceFolder).clips);
}

std::vector<ListedClip> ListClips(const std::vector<std::string>& voiceRows, const std::string& voiceFolder,
                                  const std::vector<SavedClip>& savedClips) {
  // By name: a row is saved when the folder's listing holds its file, with
  // no look at the disk per row.
  std::map<std::string_view, const SavedClip*> inFolder;
  // The keys are views into savedClips, which outlives the map. Of two entries with the same name
  // the first stays.
  for (const SavedClip& saved : savedClips) inFolder.emplace(saved.fileName, &saved);
  std::vector<ListedClip> clips;
  std::set<std::string> named;
  for (size_t row = 0; row < voiceRows.size(); ++row) {
    const auto name = SavedFileNameOfRow(TableId::Voice, voiceRows[row]);
    if (!name) continue;
    // The parse result can be dereferenced unchecked, as SavedFileNameOfRow returns only voice
    // names that parse.
    ListedClip listed{*ParseSavedClipName(*name), false, static_cast<int>(row), voiceRows[row]};
    if (!voiceFolder.empty()) {
      listed.clip.path = voiceFolder + "/" + *name;
      listed.saved = inFolder.count(*name) > 0;
    }
    named.insert(*name);
    clips.push_back(std::move(listed));
  }
  if (voiceFolder.empty()) return clips;
  for (const SavedClip& saved : savedClips) {
    // A file already listed through its row is not listed a second time.
    if (named.count(saved.fileName)) continue;
    clips.push_back({saved, true, -1, SavedClipRowText(saved)});
  }
  return clips;
}

DiveViewModel DiveViewOf(const DiveCsv& dive, std::string title, int logRow, const std::vector<ListedClip>& clips) {
  DiveViewModel view;
  view.saved = true;
  view.title = std::move(title);
  view.logRow = logRow;
  view.summary.maxDepthM = dive.maxDepthCm / 100.0;
  view.summary.averageDepthM = dive.aveDepthCm / 100.0;
  view.summary.diveTimeMinutes = dive.diveTimeMinutes;
  view.summary.warning = static_cast<std::uint8_t>(dive.warning);
  const size_t shown = std::min(dive.profile.size(), static_cast<size_t>(kDiveViewMaxPoints));
  view.points.reserve(shown);
  for (size_t i = 0; i < shown; ++i) {
    const DiveProfileRecord& r = dive.profile[i];
    const double temperature = r.temperatureTenths / 10.0;
    view.points.push_back({static_cast<double>(r.timeSeconds), r.depthCm / 100.0, temperature, r.warning});
    // Taken over the shown points only, and left unset when there are none.
    if (!view.summary.lowestTemperatureC || temperature < *view.summary.lowestTemperatureC) {
      view.summary.lowestTemperatureC = temperature;
    }
  }
  std::vector<SavedClip> plain;
  plain.reserve(clips.size());
  // Same order as clips, so that on.clip below is a valid index into clips as well.
  for (const auto& c : clips) plain.push_back(c.clip);
  for (const DiveClip& on : ClipsOfDive(dive, plain)) {
    const ListedClip& c = clips[on.clip];
    // With a folder set, an unsaved clip has a path too, the one its download would use. It is
    // left out here because ClipMarker::saved() goes by whether the path is empty.
    view.clips.push_back({static_cast<double>(on.offsetSeconds), c.label, c.saved ? c.clip.path : std::string(),
                          c.voiceRow});
  }
  return view;
}

std::optional<DiveSpan> DiveSpanOfRow(std::string_view logRowText) {
  // The voice name parser reads the same date and time fields.
  const auto stamp = rowStamp(logRowText);
  if (!stamp) return std::nullopt;
  const auto asClip = ParseSavedClipName(ClipFileName(*stamp));
  // A name can parse without giving a time, and such a row has no span.
  if (!asClip || !asClip->recordedAt) return std::nullopt;
  return DiveSpan{*asClip->recordedAt, *asClip->recordedAt + asClip->lengthMinutes};
}

int DiveOfClip(const SavedClip& clip, const std::vector<std::optional<DiveSpan>>& spans) {
  // Unknown spans are skipped but keep their place, so the index returned fits the caller's list.
  // Where spans overlap, the earlier entry wins.
  for (size_t i = 0; i < spans.size(); ++i) {
    if (spans[i] && ClipDuringDive(clip, *spans[i])) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace bx
