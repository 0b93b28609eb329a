/*
 * Builds the message from the hint for the OS error, or the general text without one, and appends
 * any reason in brackets.
 */
#include "app/open_failure_text.h"

#include "platform/localized.h"
#include "platform/localized_reason.h"

namespace bx {

std::string openFailureMessage(const SerialOpenFailure& failure) {
  const char* hint = serialOpenHintKey(failure.osError);
  std::string text = localized(hint ? hint : "initial_error");
  if (!failure.reason.empty()) text += " (" + localizedReason(failure.reason) + ")";
  return text;
}

}  // namespace bx
