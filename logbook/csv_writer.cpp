#include "logbook/csv_writer.h"

#include <algorithm>
#include <span>
#include <stdexcept>

#include "logbook/dive_log_text.h"
#include "logbook/saved_names.h"
#include "platform/atomic_file.h"
#include "platform/log.h"

namespace bx {
namespace {

constexpr int kSummaryBytes = 1024;  // generous: the summary is about 400 bytes
constexpr int kRowBytes = 64;        // a row with every flag set is about 60 bytes
constexpr int kReadableRecords = 512;  // records 504..511 overlap the header; 512 is past the end

// Each set bit's word and a comma, the last one too.
void appendFlags(std::string& out, int flags, std::span<const FlagWord> words) {
  for (const auto& w : words) {
    if (flags & w.mask) {
      out += w.word;
      out += ',';
    }
  }
}

// "key,%d\n"
void appendIntLine(std::string& out, const char* key, int value) {
  out += key;
  out += ',';
  AppendInt(out, value);
  out += '\n';
}

void appendFixedLine(std::string& out, const char* key, float value, int decimals) {
  out += key;
  out += ',';
  AppendFixed(out, value, decimals);
  out += '\n';
}

// The header fields read before the file is opened; the others are read
// where their line is written.
struct LeadFields {
  int sampling, profileSize, warning, information, pressureOnEntry;
};

LeadFields readLeadFields(const DiveLogBlock* block) {
  return {NSDataToInt(block, kSamplingOffset), NSData2ToInt(block, kProfileSizeOffset),
          NSDataToInt(block, kWarningOffset), NSDataToInt(block, kInformationOffset),
          NSDataToInt(block, kPressureOnEntryOffset)};
}

void appendSummary(std::string& out, const DiveLogBlock* block, const LeadFields& lead) {
  out += "date,";
  out += DiveLogDateText(block, kEntryOffsets, 0);
  out += "\nentry time,";
  out += DiveLogTimeText(block, kEntryOffsets, 1);
  out += "\nexit time,";
  out += DiveLogTimeText(block, kExitOffsets, 1);
  out += '\n';
  appendIntLine(out, "sampling", lead.sampling);
  appendIntLine(out, "day_count", NSDataToInt(block, kDayCountOffset));
  appendIntLine(out, "cns", NSDataToInt(block, kCnsOffset));
  out += "warning,";
  appendFlags(out, lead.warning, kDiveWarningWords);
  out += "\ninfomation,";
  appendFlags(out, lead.information, kDiveInformationWords);
  out += '\n';
  appendIntLine(out, "safe facter", NSDataToInt(block, kSafeFactorOffset));
  out += "pressure on entry,";
  AppendFixed(out, DiveLogPressure(lead.pressureOnEntry), 2);
  out += ",hPa\n";
  appendIntLine(out, "o2_per", NSDataToInt(block, kO2PerOffset));
  appendIntLine(out, "dive time", NSData2ToInt(block, kDiveTimeOffset));
  appendFixedLine(out, "max depth", DiveLogDepth(NSData2ToInt(block, kMaxDepthOffset)), 2);
  appendFixedLine(out, "ave depth", DiveLogDepth(NSData2ToInt(block, kAveDepthOffset)), 2);
  appendFixedLine(out, "temperature", DiveLogHeaderTemperature(NSData2ToInt(block, kTemperatureOffset)), 1);
  appendIntLine(out, "profile size", lead.profileSize);
  appendIntLine(out, "otu", NSData2ToInt(block, kOtuOffset));
  out += "body nitrogen,";
  for (int i = 0; i < kBodyNitrogenCount; ++i) {
    AppendInt(out, NSDataToInt(block, kBodyNitrogenOffset + i));
    out += ',';
  }
  out += "\n\nprofile\ntime,depth,temperature,gas pressure,n2,o2,o2per,warning\n";
}

// The walk is not bounded by the profile area: a count above 504 reads the
// header bytes as records, and record 512 throws before any of its text is
// appended, so the text always ends with a whole row.
void appendProfile(std::string& out, const DiveLogBlock* block, const LeadFields& lead) {
  int time = 0;
  for (int i = 0; i < lead.profileSize; ++i) {
    const int at = i * kDiveLogRecordSize;
    const int depth = NSData2ToInt(block, at);
    const int temperature = NSData2ToInt(block, at + 2);
    const int gasPressure = NSDataToInt(block, at + 4);
    const int levels = NSDataToInt(block, at + 5);
    const int o2per = NSDataToInt(block, at + 6);
    const int warning = NSDataToInt(block, at + 7);
    AppendInt(out, time);
    out += ',';
    AppendFixed(out, DiveLogDepth(depth), 2);
    out += ',';
    AppendFixed(out, DiveLogRecordTemperature(temperature), 1);
    out += ',';
    AppendInt(out, gasPressure);
    out += ',';
    AppendInt(out, levels >> 4);  // n2 level
    out += ',';
    AppendInt(out, levels & 0x0F);  // o2 level
    out += ',';
    AppendInt(out, o2per);
    out += ',';
    appendFlags(out, warning, kRecordWarningWords);
    out += '\n';
    time += lead.sampling;
  }
}

}  // namespace

bool DiveLogCsvSave(const DiveLogBlock* block, const std::string& path, std::string* reason) {
  if (path.empty()) {
    log(LogLevel::Error, "DiveLogCsvSave:filename is nil!.");
    return false;
  }
  LeadFields lead{};
  try {
    lead = readLeadFields(block);
  } catch (const std::out_of_range& e) {
    // Only a block cut short in its header gets here; no file is made for it.
    log(LogLevel::Error, "exception:%s", e.what());
    return false;
  }

  // An existing file is replaced by the rename in commit(), not removed
  // first: a write that fails leaves it intact.
  AtomicFile file;
  std::string error;
  if (!file.open(path, error)) {
    log(LogLevel::Error, "DiveLogCsvSave Filename=%s filehandle is nil.", path.c_str());
    if (reason) *reason = file.failureReason();
    return false;
  }

  // The whole text is composed in memory and handed over in one write.
  std::string text;
  text.reserve(kSummaryBytes + static_cast<size_t>(kRowBytes) * std::min(lead.profileSize, kReadableRecords));
  try {
    appendSummary(text, block, lead);
    appendProfile(text, block, lead);
  } catch (const std::out_of_range& e) {
    // What was composed before the failed read stays in the file.
    log(LogLevel::Error, "exception:%s", e.what());
  }

  file.write(text);
  if (!file.commit(error)) {
    log(LogLevel::Error, "exception:%s", error.c_str());
    if (reason) *reason = file.failureReason();
    return false;
  }
  return true;
}

}  // namespace bx
