#pragma once
// The instrument's two lists: the voice clips and the dives, and one row of
// either as the link reads it.
#include <string>

namespace bx {

enum class TableId { Voice, Log };

struct ListRow {
  std::string text;
  int number = -1;        // voice: the entry's place in the index reply; log: the log number
  std::string filePath;   // what its download writes; "" when none can be named
  friend bool operator==(const ListRow&, const ListRow&) = default;
};

}  // namespace bx
