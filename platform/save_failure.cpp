#include "platform/save_failure.h"

#include "platform/localized.h"

namespace bx {

std::string saveFailureMessage(const std::string& reason) {
  std::string text = localizedWith("save_fail_reason", reason);
  // The file's name follows on a line of its own.
  if (text.empty() || text.back() != '\n') text += '\n';
  return text;
}

std::string saveFailureMessage(const FileError& error) { return saveFailureMessage(error.reason()); }

}  // namespace bx
