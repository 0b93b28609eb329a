#include "logbook/dive_csv_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>

#include "logbook/saved_names.h"
#include "platform/localized_reason.h"
#include "platform/os_error.h"
#include "platform/regular_file.h"

namespace bx {
namespace {

// Compared as a whole line, so it has to change together with the heading that the writer's
// appendSummary ends with.
constexpr std::string_view kHeadingLine = "time,depth,temperature,gas pressure,n2,o2,o2per,warning";
// Counts characters of the input, not of the message: forty unprintable bytes become 160
// characters of \xHH.
constexpr size_t kQuotedMax = 40;

// File text quoted for an error message: printable ASCII as it is, anything
// else as \xHH, and cut after a few dozen characters, so that a message
// never carries control codes or a megabyte of garbage.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size() && i < kQuotedMax; ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    // The quote and the backslash are escaped as well, so the closing quote and a real \xHH stay
    // unambiguous. The unsigned type matters for bytes from 0x80 up, which as a negative char
    // would be widened to more than two hex digits.
    if (ch >= 0x20 && ch < 0x7F && ch != '"' && ch != '\\') {
      out += static_cast<char>(ch);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", ch);
      out += hex;
    }
  }
  if (text.size() > kQuotedMax) out += "...";
  return out + "\"";
}

// Into fields, which keeps its room from line to line: a profile row costs
// no allocation. A plain loop: the fields are a few characters each, too
// short for a library search to pay off.
void splitFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  size_t start = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != ',') continue;
    fields.push_back(line.substr(start, i - start));
    start = i + 1;
  }
  fields.push_back(line.substr(start));
}

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char ch : text) {
    if (!isDigit(ch)) return false;
  }
  return true;
}

// A decimal number with at most `decimals` fraction digits as whole units of
// 10^-decimals ("1.5" with 2 decimals gives 150): an optional minus, 1 to 9
// whole digits, and a point only with at least one digit after it. No
// exponent, no spaces. One pass: a lifetime's export reads millions.
std::optional<int64_t> scaledNumber(std::string_view text, int decimals) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  int64_t value = 0;
  const size_t wholeStart = i;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    if (i - wholeStart == 9) return std::nullopt;  // ten whole digits fit no field, and would overflow
    value = value * 10 + (text[i] - '0');
  }
  if (i == wholeStart) return std::nullopt;
  int fractionDigits = 0;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && isDigit(text[i]); ++i) {
      if (fractionDigits == decimals) return std::nullopt;
      value = value * 10 + (text[i] - '0');
      ++fractionDigits;
    }
    if (fractionDigits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  for (; fractionDigits < decimals; ++fractionDigits) value *= 10;
  return negative ? -value : value;
}

class Reader {
 public:
  // Without this, a byte-order mark would become part of the first line and its "date" key would
  // not match.
  explicit Reader(std::string_view text) : rest_(text) {
    if (rest_.starts_with("\xEF\xBB\xBF")) rest_.remove_prefix(3);
  }

  // ok() looks only at the error text, so each path that returns false must have gone through
  // fail(), whose message is never empty.
  DiveCsvRead run() {
    DiveCsvRead result;
    if (!readSummary(result.dive) || !readProfile(result.dive)) {
      result.dive = DiveCsv{};
      result.error = error_;
    }
    return result;
  }

 private:
  bool fail(const std::string& what) {
    error_ = reasonText("reason_line", {std::to_string(lineNumber_), what});
    return false;
  }

  // The next line without its line end; false at the end of the text or
  // for a last line that has no line end (the writer ends every line).
  bool nextLine(std::string_view& line) {
    ++lineNumber_;
    if (rest_.empty()) return false;
    const size_t end = rest_.find('\n');
    if (end == std::string_view::npos) {
      // Lets callers tell a line that was cut off from a clean end of the text, since both return
      // false.
      truncated_ = true;
      return false;
    }
    line = rest_.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    rest_.remove_prefix(end + 1);
    return true;
  }

  // The next line; when there is none, the message names what was wanted:
  // "key," for a key line, else the exact line.
  bool needLine(std::string_view& line, std::string_view wanted, bool isKey) {
    if (nextLine(line)) return true;
    if (truncated_) return fail(reasonText("reason_ends_inside_line"));
    return fail(reasonText("reason_ends_expected", {isKey ? keyWanted(wanted) : lineWanted(wanted)}));
  }

  static std::string keyWanted(std::string_view key) {
    std::string text = "\"";
    text += key;
    text += ",\"";
    return text;
  }

  static std::string lineWanted(std::string_view expected) {
    if (expected.empty()) return reasonText("reason_empty_line");
    std::string text = "\"";
    text += expected;
    text += '"';
    return text;
  }

  // "key,value..." with the value part returned.
  bool keyLine(std::string_view key, std::string_view& value) {
    std::string_view line;
    if (!needLine(line, key, true)) return false;
    if (!line.starts_with(key) || line.size() == key.size() || line[key.size()] != ',') {
      return fail(reasonText("reason_expected_found", {keyWanted(key), quoted(line)}));
    }
    value = line.substr(key.size() + 1);
    return true;
  }

  bool number(std::string_view key, std::string_view text, int decimals, int64_t low, int64_t high, int& out) {
    const auto value = scaledNumber(text, decimals);
    if (!value) {
      return fail(decimals > 0 ? reasonText("reason_not_number_decimals",
                                            {std::string(key), quoted(text), std::to_string(decimals)})
                               : reasonText("reason_not_number", {std::string(key), quoted(text)}));
    }
    if (*value < low || *value > high) return fail(reasonText("reason_out_of_range", {std::string(key), quoted(text)}));
    out = static_cast<int>(*value);
    return true;
  }

  bool numberLine(std::string_view key, int decimals, int64_t low, int64_t high, int& out) {
    std::string_view value;
    return keyLine(key, value) && number(key, value, decimals, low, high, out);
  }

  // Tokens each followed by a comma; empty pieces (the final comma) are skipped.
  bool flags(std::string_view key, std::span<const std::string_view> words, std::span<const FlagWord> table,
             int& out) {
    out = 0;
    for (const auto word : words) {
      if (word.empty()) continue;
      bool known = false;
      for (const auto& f : table) {
        if (f.word == word) {
          out |= f.mask;
          known = true;
          break;
        }
      }
      if (!known) return fail(reasonText("reason_unknown_word", {std::string(key), quoted(word)}));
    }
    return true;
  }

  bool flagLine(std::string_view key, std::span<const FlagWord> table, int& out) {
    std::string_view value;
    if (!keyLine(key, value)) return false;
    splitFields(value, fields_);
    return flags(key, fields_, table, out);
  }

  // "yyyy-MM-dd" or the placeholder.
  bool dateLine(std::optional<WallClockTime>& entry) {
    std::string_view value;
    if (!keyLine("date", value)) return false;
    if (value == "xxxx-xx-xx") return true;
    if (value.size() != 10 || value[4] != '-' || value[7] != '-' || !allDigits(value.substr(0, 4)) ||
        !allDigits(value.substr(5, 2)) || !allDigits(value.substr(8, 2))) {
      return fail(reasonText("reason_not_date", {"date", quoted(value)}));
    }
    WallClockTime t;
    t.year = std::stoi(std::string(value.substr(0, 4)));
    t.month = std::stoi(std::string(value.substr(5, 2)));
    t.day = std::stoi(std::string(value.substr(8, 2)));
    if (!IsValidWallClock(t)) return fail(reasonText("reason_not_calendar_date", {"date", quoted(value)}));
    entry = t;
    return true;
  }

  // "HH:mm" or the placeholder.
  bool timeLine(std::string_view key, std::optional<DiveTimeOfDay>& out) {
    std::string_view value;
    if (!keyLine(key, value)) return false;
    if (value == "xx:xx") return true;
    if (value.size() != 5 || value[2] != ':' || !allDigits(value.substr(0, 2)) || !allDigits(value.substr(3, 2))) {
      return fail(reasonText("reason_not_time", {std::string(key), quoted(value)}));
    }
    DiveTimeOfDay t{(value[0] - '0') * 10 + (value[1] - '0'), (value[3] - '0') * 10 + (value[4] - '0')};
    if (t.hour > 23 || t.minute > 59)
      return fail(reasonText("reason_not_time_of_day", {std::string(key), quoted(value)}));
    out = t;
    return true;
  }

  bool exactLine(std::string_view expected) {
    std::string_view line;
    if (!needLine(line, expected, false)) return false;
    if (line != expected) return fail(reasonText("reason_expected_found", {lineWanted(expected), quoted(line)}));
    return true;
  }

  bool readSummary(DiveCsv& d) {
    if (!dateLine(d.entry)) return false;
    std::optional<DiveTimeOfDay> entryTime;
    if (!timeLine("entry time", entryTime)) return false;
    // The entry is a date and a time together; either placeholder leaves it open.
    if (!entryTime) {
      d.entry.reset();
    } else if (d.entry) {
      d.entry->hour = entryTime->hour;
      d.entry->minute = entryTime->minute;
    }
    constexpr int64_t kByte = 255, kU16 = 65535;
    std::string_view value;
    if (!timeLine("exit time", d.exitTime) || !numberLine("sampling", 0, 0, kByte, d.sampling) ||
        !numberLine("day_count", 0, 0, kByte, d.dayCount) || !numberLine("cns", 0, 0, kByte, d.cns) ||
        !flagLine("warning", kDiveWarningWords, d.warning) ||
        !flagLine("infomation", kDiveInformationWords, d.information) ||
        !numberLine("safe facter", 0, 0, kByte, d.safeFactor) || !keyLine("pressure on entry", value)) {
      return false;
    }
    splitFields(value, fields_);
    const auto& pressure = fields_;
    if (pressure.size() != 2 || pressure[1] != "hPa") {
      return fail(reasonText("reason_expected_number_unit", {"pressure on entry", "\"hPa\"", quoted(value)}));
    }
    // byte x 5.12 hPa: at most 1305.60
    if (!number("pressure on entry", pressure[0], 2, 0, 130560, d.pressureOnEntryPa)) return false;
    if (!numberLine("o2_per", 0, 0, kByte, d.o2Percent) || !numberLine("dive time", 0, 0, kU16, d.diveTimeMinutes) ||
        !numberLine("max depth", 2, 0, kU16, d.maxDepthCm) || !numberLine("ave depth", 2, 0, kU16, d.aveDepthCm) ||
        !numberLine("temperature", 1, -32768, 32767, d.temperatureTenths) ||
        !numberLine("profile size", 0, 0, kU16, d.profileSize) || !numberLine("otu", 0, 0, kU16, d.otu) ||
        !keyLine("body nitrogen", value)) {
      return false;
    }
    splitFields(value, fields_);
    auto& values = fields_;
    if (!values.empty() && values.back().empty()) values.pop_back();
    if (values.size() != d.bodyNitrogen.size()) {
      return fail(reasonText("reason_expected_values", {"body nitrogen", "16", std::to_string(values.size())}));
    }
    for (size_t i = 0; i < values.size(); ++i) {
      int n = 0;
      if (!number("body nitrogen", values[i], 0, 0, kByte, n)) return false;
      d.bodyNitrogen[i] = static_cast<uint8_t>(n);
    }
    return exactLine("") && exactLine("profile") && exactLine(kHeadingLine);
  }

  bool row(std::string_view line, int index, int sampling, DiveProfileRecord& r) {
    splitFields(line, fields_);
    const auto& fields = fields_;
    if (fields.size() < 7) return fail(reasonText("reason_expected_row", {"7", quoted(line)}));
    int time = 0, depth = 0, temperature = 0, gas = 0, n2 = 0, o2 = 0, o2per = 0, warning = 0;
    if (!number("time", fields[0], 0, 0, std::numeric_limits<int32_t>::max(), time) ||
        !number("depth", fields[1], 2, 0, 65535, depth) ||
        !number("temperature", fields[2], 1, -32768, 32767, temperature) ||
        !number("gas pressure", fields[3], 0, 0, 255, gas) || !number("n2", fields[4], 0, 0, 15, n2) ||
        !number("o2", fields[5], 0, 0, 15, o2) || !number("o2per", fields[6], 0, 0, 255, o2per) ||
        !flags("warning", std::span(fields).subspan(7), kRecordWarningWords, warning)) {
      return false;
    }
    // The writer counts time as row x sampling; another time means an edit
    // that would put the samples out of order.
    if (static_cast<int64_t>(time) != static_cast<int64_t>(index) * sampling) {
      return fail(reasonText("reason_time_not_sampling", {std::to_string(time), std::to_string(sampling),
                                                          std::to_string(static_cast<int64_t>(index) * sampling)}));
    }
    r = {time, depth, temperature, static_cast<uint8_t>(gas), static_cast<uint8_t>(n2), static_cast<uint8_t>(o2),
         static_cast<uint8_t>(o2per), static_cast<uint8_t>(warning)};
    return true;
  }

  bool readProfile(DiveCsv& d) {
    // A profile size beyond the block's room gives 512 rows, no more.
    const int expected = d.profileSize < kDiveCsvMaxRows ? d.profileSize : kDiveCsvMaxRows;
    d.profile.reserve(static_cast<size_t>(expected));
    std::string_view line;
    for (int i = 0; nextLine(line); ++i) {
      if (i >= expected) {
        return fail(reasonText("reason_row_beyond_size", {std::to_string(d.profileSize), quoted(line)}));
      }
      DiveProfileRecord r;
      if (!row(line, i, d.sampling, r)) return false;
      d.profile.push_back(r);
    }
    if (truncated_) return fail(reasonText("reason_ends_inside_line"));
    if (static_cast<int>(d.profile.size()) < expected) {
      return fail(reasonText("reason_ends_after_rows", {std::to_string(d.profile.size()), std::to_string(expected)}));
    }
    return true;
  }

  std::string_view rest_;
  // Scratch space shared by the summary lines and the rows. Each splitFields call overwrites it,
  // so a reference to it is good only until the next split.
  std::vector<std::string_view> fields_;
  int lineNumber_ = 0;
  bool truncated_ = false;
  std::string error_;
};

// Commas go between the words only, unlike in the file, where one follows each word. The order is
// the table's, and a mask of 0 gives an empty string.
std::string words(int mask, std::span<const FlagWord> table) {
  std::string out;
  for (const auto& f : table) {
    if (mask & f.mask) {
      if (!out.empty()) out += ',';
      out += f.word;
    }
  }
  return out;
}

}  // namespace

DiveCsvRead ReadDiveCsvText(std::string_view text) {
  if (text.size() > kDiveCsvMaxBytes) {
    DiveCsvRead result;
    result.error = reasonText("reason_too_large", {std::to_string(kDiveCsvMaxBytes / 1024)});
    return result;
  }
  return Reader(text).run();
}

DiveCsvRead ReadDiveCsvFile(const std::string& path) {
  DiveCsvRead result;
  // Opened as what it must be: a FIFO or a tty named like a dive file is
  // refused at once instead of blocking the reader.
  OpenedFile opened = openRegularForReading(path);
  std::FILE* file = opened ? ::fdopen(opened.fd.get(), "rb") : nullptr;
  if (!file) {
    const FileError error = opened ? FileError::of("open", errno) : opened.error;
    result.error = reasonText("reason_cannot", {error.step, error.reason()});
    return result;
  }
  opened.fd.release();  // the stream closes it
  // In chunks up to one byte past the limit, so a small file costs little
  // and a large one is recognised without reading it whole.
  std::string text;
  char chunk[16 * 1024];
  size_t n = 0;
  while (text.size() <= kDiveCsvMaxBytes && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  const bool readError = std::ferror(file) != 0;
  const int err = errno;
  std::fclose(file);
  if (readError) {
    result.error = reasonText("reason_cannot", {"read", osErrorText(err)});
    return result;
  }
  return ReadDiveCsvText(text);
}

// Each kind of mask needs its own table, because the same bit differs between them: 0x20 is
// kMaxDepth for a dive but kDalm for a record.
std::string DiveWarningWords(int warning) { return words(warning, kDiveWarningWords); }
std::string DiveInformationWords(int information) { return words(information, kDiveInformationWords); }
std::string RecordWarningWords(int warning) { return words(warning, kRecordWarningWords); }

}  // namespace bx
