/*
 * Rewrites an English failure reason piece by piece in the user's language. Two passes run over
 * the text: one swaps the words after an errno name, the other the phrase about a file that is not
 * regular. Both recognise the exact English wording made by osErrorText and FileError, so a change
 * of wording there must be made here too.
 */
#include "platform/localized_reason.h"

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

}  // namespace

// The errno pass runs first, so it does not scan the translated file type phrase.
std::string localizedReason(const std::string& reason) { return withNotRegularTranslated(withOsWordsTranslated(reason)); }

}  // namespace bx
