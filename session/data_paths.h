#pragma once
// Where the downloads go: the voice and log folders and the clip's staging
// file, set once the folders are made.
#include <string>

namespace bx {

struct DataPaths {
  std::string voiceFolder;
  std::string logFolder;
  std::string stagingFile;
  bool set = false;
};

}  // namespace bx
