#pragma once
// The message for a file that could not be saved, in the user's language:
// the reason the operating system gave (e.g. "EISDIR (Is a directory)"),
// so that a folder in the way or a full disk each say what they are. The
// caller appends the file's name.
#include <string>

#include "platform/file_error.h"

namespace bx {

std::string saveFailureMessage(const FileError& error);
// For a reason already in words (osErrorText, FileError::reason).
std::string saveFailureMessage(const std::string& reason);

}  // namespace bx
