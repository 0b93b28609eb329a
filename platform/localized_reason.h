#pragma once
// A failure's reason in the user's language, for a message. The reasons are
// made in English where the failure happens (the log keeps them so, for a
// bug report); a message shows them through here: the operating system's
// "ENOSPC (No space left on device)" keeps the error's name and gets
// translated words, and "not a regular file (a FIFO)" reads as a whole in
// the user's language. A part without a translation stays as it came.
#include <string>

namespace bx {

std::string localizedReason(const std::string& reason);

}  // namespace bx
