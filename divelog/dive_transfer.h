#pragma once
// One dive downloaded: its 4096-byte block saved as the dive's CSV file,
// and what the user is told.
#include <cstdint>
#include <string>
#include <vector>

namespace bx {

struct DiveSaved {
  bool saved = false;
  std::string path;     // the CSV file, written or not
  std::string message;  // for the user: done, or why not (with the system's reason)
};

DiveSaved saveDiveBlock(const std::vector<uint8_t>& block, const std::string& logFolder);

}  // namespace bx
