/*
 * Builds the list of saved dives and clips from two folders and renders it as text. Reading lists
 * both folders, matches clips to each dive as its file is read, and only then sorts the dives and
 * records which dive each clip belongs to. Dives and clips refer to each other by index, so
 * neither list may be reordered once those indexes are taken.
 */
#include "logbook/saved_logbook.h"

#include <algorithm>

#include "logbook/dive_read_ahead.h"
#include "logbook/logbook_export.h"
#include "logbook/scaled_number.h"
#include "platform/localized_reason.h"

namespace bx {
namespace {

// Minutes on the dive's own clock, used only for sorting. A dive without a usable entry time gets
// the smallest key, which the descending sort puts last.
int64_t entryKey(const SavedDive& d) {
  if (!d.entry) return INT64_MIN;
  const auto at = WallClockMinutes(*d.entry);
  return at ? *at : INT64_MIN;
}

// Minutes are not split into hours: 125 becomes "+2:05" and 3725 becomes "+62:05".
void appendOffset(std::string& out, int seconds) {
  out += '+';
  AppendScaledFixed(out, seconds / 60, 0);
  out += ':';
  AppendTwoDigits(out, seconds % 60);
}

}  // namespace

// 45 minutes give 48 / 6 = 8 tenths, "0.8"; 44 give 47 / 6 = 7, "0.7".
std::string HoursText(int64_t minutes) {
  std::string out;
  // Tenths of an hour, rounded half up.
  AppendScaledFixed(out, (minutes + 3) / 6, 1);
  return out;
}

std::string DepthText(int cm) {
  std::string out;
  AppendScaledFixed(out, cm, 2);
  return out;
}

std::string SavedDiveDateText(const SavedDive& dive) {
  // As wide as a real date, so the row keeps its shape.
  if (!dive.entry) return "xxxx-xx-xx";
  std::string out;
  AppendScaledFixed(out, dive.entry->year, 0);
  out += '-';
  AppendTwoDigits(out, dive.entry->month);
  out += '-';
  AppendTwoDigits(out, dive.entry->day);
  return out;
}

std::string SavedDiveTimeText(const SavedDive& dive) {
  if (!dive.entry) return "xx:xx";
  std::string out;
  AppendTwoDigits(out, dive.entry->hour);
  out += ':';
  AppendTwoDigits(out, dive.entry->minute);
  return out;
}

SavedLogbook ReadSavedLogbook(const std::string& logFolder, const std::string& voiceFolder) {
  SavedLogbook book;
  std::vector<std::string> names;
  std::string error;
  if (!ListDiveCsvNames(logFolder, names, error))
    book.error = reasonText("reason_cannot_read_log_folder", {logFolder, error});
  auto clipList = ListSavedClips(voiceFolder);
  if (!clipList.error.empty())
    book.error = reasonText("reason_cannot_read_voice_folder", {voiceFolder, clipList.error});
  // Must come before the index is built: the clip numbers it hands out are used as positions in
  // book.clips.
  std::reverse(clipList.clips.begin(), clipList.clips.end());  // newest first
  book.clips = std::move(clipList.clips);
  book.diveOfClip.assign(book.clips.size(), -1);
  const ClipTimeIndex clipIndex(book.clips);

  book.dives.reserve(names.size());
  // A few files are read at once, in the names' order.
  DiveReadAhead ahead(logFolder, names);
  for (const auto& name : names) {
    SavedDive d;
    d.path = logFolder + "/" + name;
    d.fileName = name;
    // Taken exactly once per name, in step with the loop; skipping a call would pair later results
    // with the wrong file names.
    const DiveCsvRead read = ahead.next();
    if (!read.ok()) {
      // The dive stays in the list with its reason, but adds nothing to the totals.
      d.error = read.error;
    } else {
      d.entry = read.dive.entry;
      d.diveTimeMinutes = read.dive.diveTimeMinutes;
      d.maxDepthCm = read.dive.maxDepthCm;
      for (const auto& c : clipIndex.clipsOf(read.dive)) {
        d.clips.push_back(c.clip);
        d.clipOffsetSeconds.push_back(c.offsetSeconds);
      }
      auto& t = book.totals;
      ++t.dives;
      t.minutesUnderWater += d.diveTimeMinutes;
      t.deepestCm = std::max(t.deepestCm, d.maxDepthCm);
      t.longestMinutes = std::max(t.longestMinutes, d.diveTimeMinutes);
    }
    book.dives.push_back(std::move(d));
  }
  // Newest first; among equals (and the undated, unreadable ones) by name.
  std::stable_sort(book.dives.begin(), book.dives.end(), [](const SavedDive& a, const SavedDive& b) {
    // Names also compare descending, so equal keys still give a fixed order.
    const int64_t ka = entryKey(a), kb = entryKey(b);
    return ka != kb ? ka > kb : a.fileName > b.fileName;
  });
  // Runs after the sort because diveOfClip stores the dive's final position.
  for (size_t i = 0; i < book.dives.size(); ++i) {
    auto& d = book.dives[i];
    // The list is newest first: the clips of a dive in time order are the indexes backwards.
    std::vector<size_t> order(d.clips.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Sorts positions rather than values, so that clips and offsets, two parallel vectors, can be
    // rearranged by the same order.
    std::sort(order.begin(), order.end(), [&d](size_t a, size_t b) { return d.clipOffsetSeconds[a] < d.clipOffsetSeconds[b]; });
    std::vector<size_t> clips;
    std::vector<int> offsets;
    for (size_t k : order) {
      clips.push_back(d.clips[k]);
      offsets.push_back(d.clipOffsetSeconds[k]);
      // A clip within two dives (edited files) belongs to the newer.
      if (book.diveOfClip[d.clips[k]] < 0) book.diveOfClip[d.clips[k]] = static_cast<int>(i);
    }
    d.clips = std::move(clips);
    d.clipOffsetSeconds = std::move(offsets);
  }
  // Counts clips of no dive too, and a clip within two dives once.
  book.totals.clips = static_cast<int>(book.clips.size());
  return book;
}

std::string SavedLogbookText(const SavedLogbook& book) {
  const auto& t = book.totals;
  std::string out = "dives: " + std::to_string(t.dives) + ", hours under water: " + HoursText(t.minutesUnderWater) +
                    ", deepest: " + DepthText(t.deepestCm) + " m, longest: " + std::to_string(t.longestMinutes) +
                    " min, clips: " + std::to_string(t.clips) + "\n";
  for (const auto& d : book.dives) {
    if (!d.ok()) {
      out += "dive " + d.fileName + ": not read: " + d.error + "\n";
      continue;
    }
    out += "dive " + SavedDiveDateText(d) + " " + SavedDiveTimeText(d) + " " + std::to_string(d.diveTimeMinutes) +
           " min " + DepthText(d.maxDepthCm) + " m " + d.fileName + "\n";
    // A clip within two dives is printed under both, since each keeps its own list; diveOfClip
    // only decides which clips count as having no dive.
    for (size_t k = 0; k < d.clips.size(); ++k) {
      out += "  clip ";
      appendOffset(out, d.clipOffsetSeconds[k]);
      out += ' ';
      out += SavedClipRowText(book.clips[d.clips[k]]);
      out += ' ';
      out += book.clips[d.clips[k]].fileName;
      out += '\n';
    }
  }
  for (size_t c = 0; c < book.clips.size(); ++c) {
    if (book.diveOfClip[c] < 0) out += "clip " + SavedClipRowText(book.clips[c]) + " " + book.clips[c].fileName + " (no dive)\n";
  }
  // A folder error comes last, after whatever could still be listed.
  if (!book.error.empty()) out += "(" + book.error + ")\n";
  return out;
}

}  // namespace bx
