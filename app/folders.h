#pragma once
// Where the application keeps its files: Downloads/Bnthvxdl/voice (WAV),
// Downloads/Bnthvxdl/log (CSV) and Downloads/Bnthvxdl/tempVoiceData.bin
// (the clip being received).
#include <functional>
#include <optional>
#include <string>

#include "session/data_paths.h"

namespace bx {

// The three paths under the Downloads folder (the user's when downloads is
// empty); nullopt when the host names no Downloads folder. Makes nothing.
std::optional<DataPaths> DataPathsUnder(std::optional<std::string> downloads);

// Sets the three paths from the Downloads folder (the user's when
// downloads is empty; kept as they are when the host names none) and makes
// sure both output folders exist; false after showing the failure through
// messageBox.
bool CreateDataFolders(DataPaths& paths, std::optional<std::string> downloads,
                       const std::function<void(const std::string&)>& messageBox);

}  // namespace bx
