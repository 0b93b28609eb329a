#pragma once
// The user's Downloads folder as the desktop names it (XDG user dirs).
#include <optional>
#include <string>

namespace bx {

// XDG_DOWNLOAD_DIR from the environment, else from the user-dirs file
// ($XDG_CONFIG_HOME, or ~/.config, then /user-dirs.dirs), else $HOME/Downloads.
// A leading "~" is expanded; relative values are ignored. nullopt when none
// of these gives an absolute path (no HOME). The folder need not exist.
std::optional<std::string> userDownloadsFolder();

}  // namespace bx
