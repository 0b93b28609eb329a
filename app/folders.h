#pragma once
// Where the application keeps its files: Downloads/Bnthvxdl/voice (WAV),
// Downloads/Bnthvxdl/log (CSV) and Downloads/Bnthvxdl/tempVoiceData.bin
// (the clip being received).
#include <functional>
#include <optional>
#include <string>

namespace bx {

class SharedState;
struct DataPaths;

// The three paths under the Downloads folder (the user's when downloads is
// empty); nullopt when the host names no Downloads folder. Makes nothing.
std::optional<DataPaths> DataPathsUnder(std::optional<std::string> downloads);

// Sets the three paths from the Downloads folder (the user's when
// downloads is empty) and makes sure both output folders exist; false after
// showing the failure through messageBox.
bool CreateDataFolders(SharedState& state, std::optional<std::string> downloads,
                       const std::function<void(const std::string&)>& messageBox);

}  // namespace bx
