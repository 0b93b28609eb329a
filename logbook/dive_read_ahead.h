#pragma once
// Reads the dive CSVs of a list on threads of their own, a few ahead of the
// one taking them, and hands them out in the order of the list: the export
// parses the next dives while it writes this one, the logbook page reads
// several at once. At most kDiveReadAhead dives wait or are being read, so
// memory stays flat however long the list is.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "logbook/dive_csv_reader.h"

namespace bx {

inline constexpr size_t kDiveReadAhead = 16;
// A reader takes this many names at a time, so that handing dives over
// wakes a thread once per few dives rather than once per dive.
inline constexpr size_t kDiveReadChunk = 4;

class DiveReadAhead {
 public:
  // folder + "/" + each name, in the order given.
  DiveReadAhead(std::string folder, const std::vector<std::string>& names);
  ~DiveReadAhead();  // stops the readers and waits for them
  DiveReadAhead(const DiveReadAhead&) = delete;
  DiveReadAhead& operator=(const DiveReadAhead&) = delete;

  // The next file's read, in the order of the names; call once per name.
  DiveCsvRead next();

 private:
  void run();

  const std::string folder_;
  const std::vector<std::string>& names_;
  std::mutex mutex_;
  std::condition_variable readable_;  // a reader may take the next chunk
  std::condition_variable taken_;     // the next slot to take is filled
  // Slot i % kDiveReadAhead holds the read of name i once it is done.
  std::vector<std::optional<DiveCsvRead>> slots_;
  size_t nextToRead_ = 0;
  size_t nextToTake_ = 0;
  bool stop_ = false;
  std::vector<std::thread> readers_;
};

}  // namespace bx
