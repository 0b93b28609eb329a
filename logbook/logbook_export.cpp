/*
 * Turns a folder of saved dive CSVs and a folder of voice clips into one UDDF file, or one dive
 * into readable text. exportDives() claims the staging file first, gathers names, clips and known
 * instruments, then composes dive by dive while other threads read ahead and write behind. The
 * result reaches the output path only through commit() at the end; a failure before that returns
 * through failed() and leaves an earlier file there as it was. A dive that cannot be read is
 * skipped in a full export but fails an export of one dive.
 */
#include "logbook/logbook_export.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "logbook/saved_names.h"
#include "logbook/scaled_number.h"
#include "logbook/dive_read_ahead.h"
#include "logbook/export_staging.h"
#include "logbook/export_write_behind.h"
#include "logbook/instrument_store.h"
#include "platform/localized_reason.h"
#include "platform/log.h"

namespace bx {
namespace {

namespace fs = std::filesystem;

// The dive computer block sits near the top of our export.
constexpr size_t kIdentityScanBytes = 64 * 1024;
// Measured on the escaped text; a longer field counts as absent and is not cut.
constexpr size_t kIdentityFieldMax = 64;

// The caller must make sure that from + count lies within s. A count of 0 gives true.
bool digits(std::string_view s, size_t from, size_t count) {
  for (size_t i = from; i < from + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// s must not be longer than the placeholder, whose x marks where a digit belongs. "2023-05-15"
// passes and so does the whole placeholder, but "2023-xx-xx" does not. Only the shape counts:
// "2023-99-99" passes too.
bool placeholderOrDigits(std::string_view s, std::string_view placeholder) {
  if (s == placeholder) return true;
  for (size_t i = 0; i < s.size(); ++i) {
    if (placeholder[i] == 'x' ? !digits(s, i, 1) : s[i] != placeholder[i]) return false;
  }
  return true;
}

// A single pass over the input, so an entity that appears through unescaping stays as it is:
// "&amp;lt;" becomes "&lt;", not "<". Other entities are copied unchanged.
std::string xmlUnescaped(std::string_view text) {
  static constexpr struct {
    std::string_view entity, ch;
  } kEntities[] = {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& e : kEntities) {
      if (text.substr(i).starts_with(e.entity)) {
        out += e.ch;
        i += e.entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// Finds the first element of this name whose opening tag has no attributes. A missing, unclosed or
// overlong one gives an empty string, which callers cannot tell from an empty element.
std::string elementText(std::string_view xml, std::string_view name) {
  std::string open = "<";
  open += name;
  open += '>';
  std::string close = "</";
  close += name;
  close += '>';
  const size_t start = xml.find(open);
  if (start == std::string_view::npos) return {};
  const size_t from = start + open.size();
  const size_t end = xml.find(close, from);
  if (end == std::string_view::npos || end - from > kIdentityFieldMax) return {};
  return xmlUnescaped(xml.substr(from, end - from));
}

// The second resize cuts the buffer to what was read. A file that cannot be opened gives the same
// empty text as an empty one.
std::string readPrefix(const std::string& path, size_t limit) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return text;
  text.resize(limit);
  text.resize(std::fread(text.data(), 1, limit, file));
  std::fclose(file);
  return text;
}

// Minutes are not carried into hours: 3725 seconds give "62:05". The value must not be negative,
// or the remainder would yield characters below '0'.
void appendMinutesSeconds(std::string& out, int64_t seconds) {
  AppendScaledFixed(out, seconds / 60, 0);
  out += ':';
  const int s = static_cast<int>(seconds % 60);
  out += static_cast<char>('0' + s / 10);
  out += static_cast<char>('0' + s % 10);
}

void appendDate(std::string& out, const WallClockTime& t) {
  AppendScaledFixed(out, t.year, 0);
  out += '-';
  AppendTwoDigits(out, t.month);
  out += '-';
  AppendTwoDigits(out, t.day);
}

void appendClock(std::string& out, int hour, int minute) {
  AppendTwoDigits(out, hour);
  out += ':';
  AppendTwoDigits(out, minute);
}

}  // namespace

bool IsDiveCsvName(std::string_view name) {
  // <yyyy-MM-dd>_<HH-mm>_<dive time>_profile.csv
  constexpr size_t kStamp = 17;  // "2023-05-15_05-30_"
  // The length test comes first, as it makes the fixed positions below valid and leaves at least
  // one character for the dive time.
  if (name.size() <= kStamp + kDiveFileSuffix.size() || !name.ends_with(kDiveFileSuffix) || name[10] != '_' || name[16] != '_') {
    return false;
  }
  const size_t timeDigits = name.size() - kStamp - kDiveFileSuffix.size();
  return placeholderOrDigits(name.substr(0, 10), "xxxx-xx-xx") && placeholderOrDigits(name.substr(11, 5), "xx-xx") &&
         timeDigits <= 5 && digits(name, kStamp, timeDigits);
}

// An element cut off by the scan limit has no closing tag and ends the search; those found before
// it are kept.
std::vector<InstrumentIdentity> InstrumentsFromUddf(const std::string& path) {
  const std::string text = readPrefix(path, kIdentityScanBytes);
  std::vector<InstrumentIdentity> found;
  // Without our own generator name the file came from elsewhere, and its dive computers are not
  // taken over.
  if (text.find("<name>Bnthvxdl</name>") == std::string::npos) return found;
  constexpr std::string_view kOpen = "<divecomputer id=\"divecomputer";
  for (size_t start = text.find(kOpen); start != std::string::npos; start = text.find(kOpen, start + 1)) {
    const size_t end = text.find("</divecomputer>", start);
    if (end == std::string::npos) break;
    const std::string_view block = std::string_view(text).substr(start, end - start);
    InstrumentIdentity identity{elementText(block, "model"), elementText(block, "serialnumber"), {}};
    const std::string firmware = elementText(block, "para");
    // The paragraph must start with these nine characters; what follows is the version. With other
    // text the identity keeps an empty firmware.
    if (firmware.starts_with("firmware ")) identity.firmware = firmware.substr(9);
    if (identity.known()) found.push_back(std::move(identity));
  }
  return found;
}

InstrumentIdentity InstrumentIdentityFromUddf(const std::string& path) {
  auto all = InstrumentsFromUddf(path);
  return all.empty() ? InstrumentIdentity{} : all.front();
}

// Appends to names. A folder that does not exist is an empty logbook, not an error.
bool ListDiveCsvNames(const std::string& folder, std::vector<std::string>& names, std::string& error) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return true;
    error = ec.message();
    return false;
  }
  // An iterator that fails to advance becomes the end iterator, so the loop stops and ec has to be
  // looked at afterwards to tell this from a full listing.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (IsDiveCsvName(name)) names.push_back(std::move(name));
  }
  if (ec) {
    error = ec.message();
    return false;
  }
  // Directory order is unspecified. The names begin with date and time, so text order is time
  // order to the minute, with "xxxx" dates after the digits.
  std::sort(names.begin(), names.end());
  return true;
}

// Works on the path text alone: links are not resolved and the target need not exist. From
// "/a/out/log.uddf" to "/a/voice/c.wav" gives "../voice/c.wav". Where no relative path can be
// formed, the absolute one is returned.
std::string PathRelativeToFile(const std::string& from, const std::string& target) {
  std::error_code ec;
  const fs::path base = fs::absolute(fs::path(from), ec).parent_path().lexically_normal();
  const fs::path full = fs::absolute(fs::path(target), ec).lexically_normal();
  if (ec) return target;
  const fs::path relative = full.lexically_relative(base);
  return relative.empty() ? full.generic_string() : relative.generic_string();
}

namespace {

// Takes the report over, so that the skipped list and the flags set so far reach the caller along
// with the error.
LogbookExportReport failed(LogbookExportReport report, std::string error) {
  report.error = std::move(error);
  log(LogLevel::Error, "ExportLogbook:%s", report.error.c_str());
  return report;
}

// The dive computers the document names: the one attached now, those the
// store remembers, and those an earlier export at the output path named.
std::vector<InstrumentIdentity> knownInstruments(const LogbookExportRequest& request, const InstrumentMemory& memory) {
  std::vector<InstrumentIdentity> all;
  // Instruments are the same when their document id is the same. The first one added keeps its
  // place and its fields; a later one only fills in a missing firmware. The order of the calls
  // below is therefore the order of precedence.
  auto add = [&all](const InstrumentIdentity& i) {
    if (!i.known()) return;
    const std::string id = UddfDiveComputerId(i);
    for (auto& have : all) {
      if (UddfDiveComputerId(have) == id) {
        if (have.firmware.empty()) have.firmware = i.firmware;
        return;
      }
    }
    all.push_back(i);
  };
  add(request.instrument);
  for (const auto& i : memory.instruments) add(i);
  // The output path still holds the earlier export here, as the new one is written to the staging
  // file until commit().
  for (const auto& i : InstrumentsFromUddf(request.outputPath)) add(i);
  return all;
}

// onlyDive: a CSV file name of the log folder, or empty for all.
LogbookExportReport exportDives(const LogbookExportRequest& request, const std::string& onlyDive,
                                const ExportProgress& progress) {
  LogbookExportReport report;
  ExportStagingFile file;
  std::string error;
  // First, so that a second export is told at once.
  switch (file.open(request.outputPath, error)) {
    case ExportStagingFile::Opened::Ok: break;
    case ExportStagingFile::Opened::Busy:
      report.busy = true;
      return failed(std::move(report), kExportBusyError);
    case ExportStagingFile::Opened::Failed:
      return failed(std::move(report), reasonText("reason_cannot_write_file", {request.outputPath, error}));
  }

  std::vector<std::string> names;
  if (!ListDiveCsvNames(request.logFolder, names, error)) {
    return failed(std::move(report), reasonText("reason_cannot_read_log_folder", {request.logFolder, error}));
  }
  if (!onlyDive.empty()) {
    // The name must be among those listed, so a path or a file of another shape ends here and is
    // never opened.
    if (std::find(names.begin(), names.end(), onlyDive) == names.end()) {
      return failed(std::move(report), reasonText("reason_no_dive_file", {onlyDive, request.logFolder}));
    }
    names = {onlyDive};
  }

  auto clipList = request.voiceFolder.empty() ? SavedClipList{} : ListSavedClips(request.voiceFolder);
  // An unreadable voice folder costs an entry in the skipped list, not the export of the dives.
  if (!clipList.error.empty()) {
    report.skipped.push_back(
        {request.voiceFolder, reasonText("reason_cannot_read_voice_folder_as_listed", {clipList.error})});
  }
  // One dive alone takes only its own clips: read it first.
  std::optional<DiveCsvRead> only;
  if (!onlyDive.empty()) {
    only = ReadDiveCsvFile(request.logFolder + "/" + onlyDive);
    if (!only->ok() || !only->dive.entry) {
      const std::string why =
          only->ok() ? reasonText("reason_no_entry_time") : only->error;
      return failed(std::move(report), reasonText("reason_cannot_read_file", {onlyDive, why}));
    }
    // The list is replaced before anything is built from it, as the clip indexes used below are
    // positions in the shortened list.
    std::vector<SavedClip> during;
    for (const auto& c : ClipsOfDive(only->dive, clipList.clips)) during.push_back(clipList.clips[c.clip]);
    clipList.clips = std::move(during);
  }

  const InstrumentMemory memory = ReadInstrumentMemory(InstrumentStoreFolder(request.logFolder));
  const std::vector<InstrumentIdentity> instruments = knownInstruments(request, memory);
  std::vector<UddfClip> clips;
  clips.reserve(clipList.clips.size());
  // clips, clipList.clips and linked run in parallel: the index clipIndex gives for a clip is
  // valid in all three, so none may be reordered or filtered from here on.
  for (const auto& clip : clipList.clips) {
    clips.push_back({UddfClipId(clip.fileName), PathRelativeToFile(request.outputPath, clip.path), SavedClipRowText(clip)});
  }
  const ClipTimeIndex clipIndex(clipList.clips);
  std::vector<bool> linked(clipList.clips.size(), false);

  // Declared after file, so that on an early return the writer thread is joined before the staging
  // file is discarded.
  ExportWriteBehind behind(file);
  UddfStreamWriter writer([&behind](std::string_view piece) { return behind.write(piece); });
  bool written = writer.begin(request.exportTimeUtc ? *request.exportTimeUtc : static_cast<int64_t>(std::time(nullptr)),
                              instruments, clips);
  const int total = static_cast<int>(names.size());
  // The next dives are parsed while this one is written; one dive alone was read above.
  std::optional<DiveReadAhead> ahead;
  // The readers keep a reference to names, which must not change while they run.
  if (!only) ahead.emplace(request.logFolder, names);
  // Pieces are written on another thread, so a failed write shows only at a later piece or in
  // behind.finish().
  for (int i = 0; written && i < total; ++i) {
    const std::string& name = names[static_cast<size_t>(i)];
    // next() hands reads out by position, so it is called once per name, before any branch, to
    // keep read and name together. The move from only happens once, as names then holds a single
    // entry.
    DiveCsvRead read = only ? std::move(*only) : ahead->next();
    if (!read.ok()) {
      report.skipped.push_back({name, read.error});
    } else if (!read.dive.entry) {
      report.skipped.push_back({name, reasonText("reason_no_entry_time")});
    } else {
      // dive points into read, so it has to be written before this round ends.
      UddfDive dive{UddfDiveId(name), &read.dive, {}, {}};
      for (const auto& c : clipIndex.clipsOf(read.dive)) {
        dive.clipIds.push_back(clips[c.clip].id);
        linked[c.clip] = true;
      }
      // A dive saved before the store knew its instrument is the only
      // instrument's, when only one is known.
      if (const InstrumentIdentity* from = memory.instrumentOf(name)) {
        dive.diveComputerId = UddfDiveComputerId(*from);
      } else if (instruments.size() == 1) {
        // With several known instruments the dive is left without one, since nothing here tells
        // which it was.
        dive.diveComputerId = UddfDiveComputerId(instruments.front());
      }
      written = writer.dive(dive);
      ++report.divesWritten;
    }
    // Skipped dives count as progress too. Returning false gives up the whole export, and the
    // staging file goes with file.
    if (progress && !progress(i + 1, total)) {
      report.cancelled = true;
      // The dives counted so far were only in the discarded staging file.
      report.divesWritten = 0;
      return failed(std::move(report), "cancelled");
    }
  }
  for (const auto& s : report.skipped) log(LogLevel::Info, "ExportLogbook:skipped %s:%s", s.name.c_str(), s.reason.c_str());
  // Clips without any dive are still worth a document; only when both are missing is there nothing
  // to export.
  if (written && report.divesWritten == 0 && clips.empty()) {
    return failed(std::move(report), reasonText("reason_nothing_to_export"));
  }
  if (written) written = writer.finish();
  // behind.finish() stands on the left so that it runs even after a failure: only when it has
  // returned may this thread use file for commit() or error().
  written = behind.finish() && written;
  if (!written || !file.commit(error)) {
    // After a failed commit() error is already set; a failed write left its reason in the file.
    if (!written) error = file.error();
    report.divesWritten = 0;
    return failed(std::move(report), reasonText("reason_cannot_write_file", {request.outputPath, error}));
  }
  report.clipsWritten = static_cast<int>(clips.size());
  // Flags are counted rather than links, so a clip that falls within two dives counts once.
  report.clipsOnDives = static_cast<int>(std::count(linked.begin(), linked.end(), true));
  log(LogLevel::Info, "ExportLogbook:%s dives=%d clips=%d on dives=%d skipped=%zu", request.outputPath.c_str(),
      report.divesWritten, report.clipsWritten, report.clipsOnDives, report.skipped.size());
  return report;
}

}  // namespace

LogbookExportReport ExportLogbook(const LogbookExportRequest& request, const ExportProgress& progress) {
  return exportDives(request, {}, progress);
}

LogbookExportReport ExportDive(const LogbookExportRequest& request, const std::string& csvFileName,
                               const ExportProgress& progress) {
  return exportDives(request, csvFileName, progress);
}

std::string DiveText(const DiveCsv& d, const std::vector<SavedClip>* clips) {
  std::string t;
  auto line = [&t](const char* key) {
    t += key;
    t += ": ";
  };
  line("date");
  if (d.entry) {
    appendDate(t, *d.entry);
    t += "\nentry time: ";
    appendClock(t, d.entry->hour, d.entry->minute);
  } else {
    t += "xxxx-xx-xx\nentry time: xx:xx";
  }
  t += "\nexit time: ";
  if (d.exitTime) {
    appendClock(t, d.exitTime->hour, d.exitTime->minute);
  } else {
    t += "xx:xx";
  }
  t += '\n';
  // Values are whole units with the number of decimals they carry: a maxDepthCm of 1834 with 2
  // decimals reads "18.34 m".
  const struct {
    const char* key;
    int64_t units;
    int decimals;
    const char* unit;
  } quantities[] = {{"dive time", d.diveTimeMinutes, 0, "min"},   {"max depth", d.maxDepthCm, 2, "m"},
                    {"ave depth", d.aveDepthCm, 2, "m"},          {"temperature", d.temperatureTenths, 1, "C"},
                    {"pressure on entry", d.pressureOnEntryPa, 2, "hPa"}, {"sampling", d.sampling, 0, "s"}};
  for (const auto& q : quantities) {
    line(q.key);
    AppendScaledFixed(t, q.units, q.decimals);
    t += ' ';
    t += q.unit;
    t += '\n';
  }
  t += "warning: " + DiveWarningWords(d.warning) + "\ninformation: " + DiveInformationWords(d.information);
  t += "\nprofile size: ";
  AppendScaledFixed(t, d.profileSize, 0);
  // The stated size and the rows differ when the writer stopped at its row limit, so both numbers
  // are shown.
  if (d.profileCut()) {
    t += " (";
    AppendScaledFixed(t, static_cast<int64_t>(d.profile.size()), 0);
    t += " rows in the file)";
  }
  t += "\n\nprofile (one line per minute)\ntime,depth,temperature,warning\n";
  // Each minute shows the last record at or before it.
  const size_t rows = std::min(d.profile.size(), static_cast<size_t>(kUddfMaxSamples));
  if (rows > 0) {
    const int64_t last = d.profile[rows - 1].timeSeconds;
    size_t at = 0;
    // at only moves forward, which relies on ascending record times. With records at 0, 20, 40, 60
    // and 80 s the lines show those at 0 and 60; the loop ends before 120, so the one at 80 gets
    // no line. A first record later than 0 still stands for minute 0.
    for (int64_t minute = 0; minute <= last; minute += 60) {
      while (at + 1 < rows && d.profile[at + 1].timeSeconds <= minute) ++at;
      const auto& r = d.profile[at];
      appendMinutesSeconds(t, minute);
      t += ',';
      AppendScaledFixed(t, r.depthCm, 2);
      t += ',';
      AppendScaledFixed(t, r.temperatureTenths, 1);
      t += ',' + RecordWarningWords(r.warning) + '\n';
    }
  }
  // The CSV keeps the instrument's "infomation"; the display is for people.
  const auto during = clips ? ClipsOfDive(d, *clips) : decltype(ClipsOfDive(d, *clips)){};
  if (!during.empty()) {
    t += "\nclips (offset from entry)\n";
    for (const auto& c : during) {
      appendMinutesSeconds(t, c.offsetSeconds);
      t += ',' + SavedClipRowText((*clips)[c.clip]) + ',' + (*clips)[c.clip].fileName + '\n';
    }
  }
  return t;
}

ShowDiveResult ShowDive(const std::string& csvPath, const std::string& voiceFolder) {
  ShowDiveResult result;
  const auto read = ReadDiveCsvFile(csvPath);
  if (!read.ok()) {
    result.error = csvPath + ": " + read.error;
    return result;
  }
  if (voiceFolder.empty()) {
    result.text = DiveText(read.dive, nullptr);
    return result;
  }
  const auto clips = ListSavedClips(voiceFolder);
  // Clips are matched to the dive inside DiveText(), so the whole list is passed.
  result.text = DiveText(read.dive, &clips.clips);
  // The dive itself was read, so this is a note in the text and result.error stays empty.
  if (!clips.error.empty()) result.text += "(the voice folder could not be read: " + clips.error + ")\n";
  return result;
}

}  // namespace bx
