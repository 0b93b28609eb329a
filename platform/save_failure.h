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
// The same with the next step where the reason has one: a full disk names
// folder to free space in, a folder the user may not write names folder to
// make writable; both end with "download again".
std::string saveFailureMessage(const std::string& reason, const std::string& folder);
// "The clip was kept in PATH." for a clip that came whole but could not be
// saved as its file.
std::string clipKeptMessage(const std::string& path);

}  // namespace bx
