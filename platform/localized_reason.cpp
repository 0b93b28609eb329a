#include "platform/localized_reason.h"

#include <string_view>
#include <utility>

#include "platform/localized.h"

namespace bx {
namespace {

bool isNameCharacter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'); }

// The translated text of key, or "" when the tables do not know it.
std::string translated(const std::string& key) {
  // The lookup returns an unknown key unchanged, so equality means no translation.
  std::string text = localized(key);
  return text == key ? std::string() : text;
}

// "ENAME (words)" as osErrorText makes it, wherever it stands in the reason:
// the words replaced by the table's "os_error_ENAME".
std::string withOsWordsTranslated(const std::string& reason) {
  std::string out;
  size_t i = 0;
  while (i < reason.size()) {
    // A name may start only where no capital or digit precedes, so the E inside "SOME" is not
    // taken for one.
    const bool starts = reason[i] == 'E' && (i == 0 || !isNameCharacter(reason[i - 1]));
    size_t end = i + 1;
    while (starts && end < reason.size() && isNameCharacter(reason[end])) ++end;
    // Needs at least one more character after the E, then " (" and a closing parenthesis.
    const size_t close = starts && end - i > 1 && reason.compare(end, 2, " (") == 0 ? reason.find(')', end) : std::string::npos;
    const std::string words = close == std::string::npos ? std::string() : translated("os_error_" + reason.substr(i, end - i));
    // No name here, or no translation: one character is copied and the scan moves on.
    if (words.empty()) {
      out += reason[i++];
      continue;
    }
    // In "write: ENOSPC (No space left on device)" i is 7 and end is 13, so 8 characters, "ENOSPC
    // (", are kept before the new words. The scan resumes behind the old parenthesis.
    out.append(reason, i, end + 2 - i).append(words).append(")");
    i = close + 1;
  }
  return out;
}

// The file types of FileError::notRegular (platform/linux/regular_file.cpp).
const std::pair<const char*, const char*> kFileTypes[] = {
    {"a directory", "file_type_directory"},       {"a FIFO", "file_type_fifo"},
    {"a character device", "file_type_char_device"}, {"a block device", "file_type_block_device"},
    {"a socket", "file_type_socket"},             {"a symbolic link", "file_type_symlink"},
    {"of another kind", "file_type_other"}};

std::string withNotRegularTranslated(std::string reason) {
  static const std::string kPhrase = "not a regular file (";
  for (const auto& [type, key] : kFileTypes) {
    const std::string english = kPhrase + type + ")";
    const auto at = reason.find(english);
    if (at == std::string::npos) continue;
    const std::string typeWords = translated(key);
    const std::string words = typeWords.empty() ? std::string() : localized("reason_not_regular", {typeWords});
    // Both the type and the sentence around it must be translated; otherwise the English phrase
    // stays whole instead of mixing languages.
    if (!words.empty() && words != "reason_not_regular") reason.replace(at, english.size(), words);
  }
  return reason;
}

// The forms, most particular first where one could read as another.
const std::vector<ReasonForm> kForms = {
    {"reason_line", "line %1: %2"},
    {"reason_ends_inside_line", "the file ends inside this line (no line end)"},
    {"reason_ends_expected", "the file ends here; expected %1"},
    {"reason_ends_after_rows", "the file ends after %1 of %2 profile rows"},
    {"reason_empty_line", "an empty line"},
    {"reason_expected_number_unit", "%1: expected a number and %2, found %3"},
    {"reason_expected_values", "%1: expected %2 values, found %3"},
    {"reason_expected_row", "expected a profile row of %1 values, found %2"},
    {"reason_expected_found", "expected %1, found %2"},
    {"reason_not_number_decimals", "%1: %2 is not a number with at most %3 decimals"},
    {"reason_not_number", "%1: %2 is not a number"},
    {"reason_out_of_range", "%1: %2 is out of range"},
    {"reason_unknown_word", "%1: unknown word %2"},
    {"reason_not_date", "%1: %2 is not a date yyyy-MM-dd"},
    {"reason_not_calendar_date", "%1: %2 is not a calendar date"},
    {"reason_not_time", "%1: %2 is not a time HH:mm"},
    {"reason_not_time_of_day", "%1: %2 is not a time of day"},
    {"reason_time_not_sampling", "time %1 where the sampling of %2 s gives %3"},
    {"reason_row_beyond_size", "a row beyond the profile size of %1: %2"},
    {"reason_too_large", "the file is larger than %1 KB: not a dive CSV"},
    {"reason_cannot_read_log_folder", "cannot read the log folder %1: %2"},
    {"reason_cannot_read_voice_folder", "cannot read the voice folder %1: %2"},
    {"reason_cannot_read_voice_folder_as_listed", "cannot read the voice folder: %1"},
    {"reason_cannot_read_file", "cannot read %1: %2"},
    {"reason_cannot_write_file", "cannot write %1: %2"},
    {"reason_cannot", "cannot %1: %2"},
    {"reason_no_dive_file", "no dive file %1 in %2"},
    {"reason_no_entry_time", "no entry date and time (the instrument's date was not valid)"},
    {"reason_nothing_to_export", "nothing to export: no readable dive and no saved clip"},
    {"reason_file_shrank", "file shrank"},
};

// Whether text, from at, is form from fi on, the parts for its "%n" put
// into parts. A part is never empty and holds no ": " unless it ends the
// form (an inner reason): "/x.csv: line 3: ..." is a path before a line's
// reason, not the key of a form that starts with "%1: ".
bool matches(std::string_view form, size_t fi, std::string_view text, size_t at, std::vector<std::string>& parts) {
  if (fi == form.size()) return at == text.size();
  if (form[fi] == '%' && fi + 1 < form.size() && form[fi + 1] >= '1' && form[fi + 1] <= '9') {
    const size_t index = static_cast<size_t>(form[fi + 1] - '1');
    if (parts.size() <= index) parts.resize(index + 1);
    const bool last = fi + 2 == form.size();
    for (size_t end = at + 1; end <= text.size(); ++end) {
      if (!last && text.compare(end - 1, 2, ": ") == 0) return false;
      parts[index] = std::string(text.substr(at, end - at));
      if (matches(form, fi + 2, text, end, parts)) return true;
    }
    return false;
  }
  return at < text.size() && form[fi] == text[at] && matches(form, fi + 1, text, at + 1, parts);
}

// The first form that reads whole from the start or from after a ": ",
// in the table's words, its parts read so in turn.
std::string withFormsTranslated(const std::string& reason) {
  for (size_t at = 0;;) {
    const std::string_view rest = std::string_view(reason).substr(at);
    for (const ReasonForm& form : kForms) {
      std::vector<std::string> parts;
      if (!matches(form.english, 0, rest, 0, parts)) continue;
      const std::string words = translated(form.key);
      if (words.empty()) continue;
      for (std::string& part : parts) part = withFormsTranslated(part);
      return reason.substr(0, at) + withArguments(words, parts);
    }
    const size_t next = reason.find(": ", at);
    if (next == std::string::npos) return reason;
    at = next + 2;
  }
}

}  // namespace

std::string localizedReason(const std::string& reason) {
  return withFormsTranslated(withNotRegularTranslated(withOsWordsTranslated(reason)));
}

std::string reasonText(const std::string& key, const std::vector<std::string>& arguments) {
  for (const ReasonForm& form : kForms)
    if (key == form.key) return withArguments(form.english, arguments);
  return key;
}

const std::vector<ReasonForm>& reasonForms() { return kForms; }

}  // namespace bx
