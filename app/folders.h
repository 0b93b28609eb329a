#pragma once
// Where the application keeps its files: Downloads/Bnthvxdl/voice (WAV),
// Downloads/Bnthvxdl/log (CSV) and Downloads/Bnthvxdl/tempVoiceData.bin
// (the clip being received).
#include <functional>
#include <optional>
#include <string>

namespace bx {

class SharedState;

// Sets the three paths from the Downloads folder (the user's when
// downloads is empty) and makes sure both output folders exist; false after
// showing the failure through messageBox.
bool CreateDataFolders(SharedState& state, std::optional<std::string> downloads,
                       const std::function<void(const std::string&)>& messageBox);

}  // namespace bx
