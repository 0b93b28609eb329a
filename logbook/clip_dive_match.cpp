/*
 * Turns the file names of saved voice clips into wall-clock minutes and picks the clips whose
 * minute falls inside a dive's entry-to-exit span. ListSavedClips scans the folder and keeps the
 * names that ParseSavedClipName accepts; DiveSpanOf supplies the other side of the comparison.
 * ClipsOfDive tests every clip for one dive, while ClipTimeIndex sorts the times once and answers
 * for many dives with the same result.
 */
#include "logbook/clip_dive_match.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "logbook/dive_log_text.h"
#include "logbook/saved_names.h"
#include "logbook/scaled_number.h"

namespace bx {
namespace {

namespace fs = std::filesystem;

// Minutes come from a 32-bit block count; more than 7 digits are no clip of ours.
constexpr size_t kMaxMinuteDigits = 7;

// Does no bounds check: the caller must ensure that from + count stays within the string. On
// false, value may hold the digits read so far.
bool digitsAt(const std::string& s, size_t from, size_t count, int& value) {
  value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<SavedClip> ParseSavedClipName(const std::string& name) {
  // 2023-05-15_05-42_2_voice.wav: 17 characters of date and time, the
  // minutes, the suffix.
  constexpr size_t kStampLength = 17;
  // The size test comes first because the fixed positions below are indexed directly. Its <= also
  // demands at least one minute digit.
  if (name.size() <= kStampLength + kClipFileSuffix.size() || !name.ends_with(kClipFileSuffix)) return std::nullopt;
  if (name[0] != '2' || name[1] != '0' || name[4] != '-' || name[7] != '-' || name[10] != '_' || name[13] != '-' ||
      name[16] != '_') {
    return std::nullopt;
  }
  SavedClip clip;
  int yy = 0;
  if (!digitsAt(name, 2, 2, yy) || !digitsAt(name, 5, 2, clip.recorded.month) ||
      !digitsAt(name, 8, 2, clip.recorded.day) || !digitsAt(name, 11, 2, clip.recorded.hour) ||
      !digitsAt(name, 14, 2, clip.recorded.minute)) {
    return std::nullopt;
  }
  clip.recorded.year = 2000 + yy;
  const size_t minuteDigits = name.size() - kStampLength - kClipFileSuffix.size();
  // Seven digits give at most 9999999, so the sum in digitsAt cannot overflow an int.
  if (minuteDigits > kMaxMinuteDigits || !digitsAt(name, kStampLength, minuteDigits, clip.lengthMinutes)) {
    return std::nullopt;
  }
  clip.fileName = name;
  // Only digits were checked so far, so a month of 13 gets here; the clip is still returned, but
  // without a time it matches no dive.
  clip.recordedAt = WallClockMinutes(clip.recorded);
  return clip;
}

SavedClipList ListSavedClips(const std::string& voiceFolder) {
  SavedClipList list;
  std::error_code ec;
  fs::directory_iterator it(voiceFolder, ec);
  if (ec) {
    if (ec != std::errc::no_such_file_or_directory) list.error = ec.message();
    return list;
  }
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    auto clip = ParseSavedClipName(it->path().filename().string());
    if (!clip || !it->is_regular_file(ec)) continue;
    clip->path = voiceFolder + "/" + clip->fileName;
    list.clips.push_back(std::move(*clip));
  }
  // A failed increment ends the loop, so clips found before the failure stay in the list beside
  // the error.
  if (ec) list.error = ec.message();
  std::sort(list.clips.begin(), list.clips.end(),
            [](const SavedClip& a, const SavedClip& b) { return a.fileName < b.fileName; });
  return list;
}

std::optional<DiveSpan> DiveSpanOf(const DiveCsv& dive) {
  if (!dive.entry || !dive.exitTime) return std::nullopt;
  const auto entry = WallClockMinutes(*dive.entry);
  if (!entry) return std::nullopt;
  const int entryOfDay = dive.entry->hour * 60 + dive.entry->minute;
  int exitOfDay = dive.exitTime->hour * 60 + dive.exitTime->minute;
  // Entry 23:50 is 1430 and exit 00:20 is 20, which becomes 1460: a span of 30 minutes. Equal
  // times give a span of one single minute.
  if (exitOfDay < entryOfDay) exitOfDay += 1440;  // past midnight
  return DiveSpan{*entry, *entry + (exitOfDay - entryOfDay)};
}

bool ClipDuringDive(const SavedClip& clip, const DiveSpan& span) {
  return clip.recordedAt && *clip.recordedAt >= span.entry && *clip.recordedAt <= span.exit;
}

std::vector<DiveClip> ClipsOfDive(const DiveCsv& dive, const std::vector<SavedClip>& clips) {
  std::vector<DiveClip> out;
  const auto span = DiveSpanOf(dive);
  if (!span) return out;
  for (size_t i = 0; i < clips.size(); ++i) {
    if (ClipDuringDive(clips[i], *span)) {
      out.push_back({i, static_cast<int>((*clips[i].recordedAt - span->entry) * 60)});
    }
  }
  return out;
}

ClipTimeIndex::ClipTimeIndex(const std::vector<SavedClip>& clips) : clips_(clips) {
  byTime_.reserve(clips.size());
  for (size_t i = 0; i < clips.size(); ++i) {
    if (clips[i].recordedAt) byTime_.emplace_back(*clips[i].recordedAt, i);
  }
  std::sort(byTime_.begin(), byTime_.end());
}

std::vector<DiveClip> ClipTimeIndex::clipsOf(const DiveCsv& dive) const {
  std::vector<DiveClip> out;
  const auto span = DiveSpanOf(dive);
  if (!span) return out;
  // Index 0 is the lowest possible, so the search lands on the first of several clips sharing the
  // entry minute.
  auto it = std::lower_bound(byTime_.begin(), byTime_.end(), std::pair<int64_t, size_t>(span->entry, 0));
  for (; it != byTime_.end() && it->first <= span->exit; ++it) {
    out.push_back({it->second, static_cast<int>((it->first - span->entry) * 60)});
  }
  // The walk yields time order; sorting by index restores the list's order, as ClipsOfDive returns
  // it.
  std::sort(out.begin(), out.end(), [](const DiveClip& a, const DiveClip& b) { return a.clip < b.clip; });
  return out;
}

// Uses the digits of the name, not recordedAt, so a clip without a valid time still gets a row.
std::string SavedClipRowText(const SavedClip& clip) {
  std::string text;
  AppendInt(text, clip.recorded.year);
  text += '/';
  AppendTwoDigits(text, clip.recorded.month);
  text += '/';
  AppendTwoDigits(text, clip.recorded.day);
  text += ' ';
  AppendTwoDigits(text, clip.recorded.hour);
  text += ':';
  AppendTwoDigits(text, clip.recorded.minute);
  text += ' ';
  AppendInt(text, clip.lengthMinutes);
  text += "min";
  return text;
}

}  // namespace bx
