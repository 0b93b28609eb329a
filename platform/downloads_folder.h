#pragma once
// The user's Downloads folder as the desktop names it. Each host answers in
// its own way (on Linux: the XDG user dirs).
#include <optional>
#include <string>

namespace bx {

// An absolute path, or nullopt when the host names none. The folder need
// not exist.
std::optional<std::string> userDownloadsFolder();

}  // namespace bx
