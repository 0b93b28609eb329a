#pragma once
// The dive list's walk: the log history record names the highest log and
// how many the instrument holds; then one block per dive is asked for, from
// the highest log number down, and each block whose date is within the
// search range becomes a row. Pure apart from the log lines: the link engine
// sends what the walk asks for and hands it each block.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/list_id.h"

namespace bx {

class DiveIndexWalk {
 public:
  // The log to ask for next, or nullopt when the walk is over.
  using Next = std::optional<int>;

  // A history record (32 bytes) starts a walk; nullopt: nothing to walk.
  Next history(const std::array<uint8_t, 32>& record);
  // A block of the walk; the next log to ask for, or nullopt after the last.
  Next block();
  // The row of a block within the search range (yyyymmdd), with the CSV
  // path below logFolder ("" for no folder); nullopt for a block before it.
  static std::optional<ListRow> rowOf(const std::vector<uint8_t>& block, int logNumber, int searchDate,
                                      const std::string& logFolder);

  // Only blocks of a walk in progress make rows.
  bool walking() const { return walking_; }
  void stop() { walking_ = false; }
  // The log the block that arrives next answers.
  int logNumber() const { return logNumber_; }
  // Dives the history holds, in range or not.
  int divesHeld() const { return numberOf_; }
  // The instrument still holds this log (the history says so).
  bool holds(int logNumber) const;

 private:
  Next ask(int logNumber);

  bool walking_ = false;
  int historyNo_ = 0;
  int numberOf_ = 0;
  int start_ = 0;
  int logNumber_ = 0;
};

}  // namespace bx
