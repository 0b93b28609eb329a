/*
 * Builds the text for a failed save: the system's reason goes into a translated sentence ended by
 * a newline, and when a folder is given, one line of advice follows if the reason's error name has
 * a known next step.
 */
#include "platform/save_failure.h"

#include "platform/localized.h"
#include "platform/localized_reason.h"

namespace bx {

std::string saveFailureMessage(const std::string& reason) {
  std::string text = localizedWith("save_fail_reason", localizedReason(reason));
  // The file's name follows on a line of its own.
  if (text.empty() || text.back() != '\n') text += '\n';
  return text;
}

std::string saveFailureMessage(const FileError& error) { return saveFailureMessage(error.reason()); }

std::string saveFailureMessage(const std::string& reason, const std::string& folder) {
  std::string text = saveFailureMessage(reason);
  // The reason starts with the error's name (osErrorText).
  auto is = [&reason](const char* name) { return reason.rfind(std::string(name) + " ", 0) == 0 || reason == name; };
  // Needs the whole name at the start: "ENOSPC (...)" matches, a longer word beginning with ENOSPC
  // does not.
  if (is("ENOSPC") || is("EDQUOT")) {
    text += localizedWith("save_fail_free_space", folder) + "\n";
  } else if (is("EACCES") || is("EPERM") || is("EROFS")) {
    text += localizedWith("save_fail_permission", folder) + "\n";
  }
  return text;
}

std::string clipKeptMessage(const std::string& path) { return localizedWith("clip_kept_at", path); }

}  // namespace bx
