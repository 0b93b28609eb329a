#include "platform/file_error.h"

#include "platform/os_error.h"

namespace bx {
namespace {

std::string notRegularText(const char* fileType) { return std::string("not a regular file (") + fileType + ")"; }

}  // namespace

std::string FileError::reason() const {
  if (!failed()) return "";
  return fileType ? notRegularText(fileType) : osErrorText(osError);
}

std::string FileError::text() const {
  if (!failed()) return "";
  return std::string(step) + ": " + reason();
}

}  // namespace bx
