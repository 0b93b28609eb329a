/*
 * Turns an errno value into its symbolic name followed by the C library's untranslated
 * description.
 */
#include "platform/os_error.h"

#include <cstring>

namespace bx {

std::string osErrorText(int error) {
  const char* name = ::strerrorname_np(error);
  const char* text = ::strerrordesc_np(error);
  // A number the library does not know has neither name nor text and is shown as digits.
  if (!name || !text) return "error " + std::to_string(error);
  return std::string(name) + " (" + text + ")";
}

}  // namespace bx
