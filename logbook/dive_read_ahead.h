#pragma once
// Reads the dive CSVs of a list in order on a thread of its own, a few ahead
// of the one taking them: the export parses the next dive while it writes
// this one. At most kDiveReadAhead dives wait, so memory stays flat however
// long the list is.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logbook/dive_csv_reader.h"

namespace bx {

inline constexpr size_t kDiveReadAhead = 4;

class DiveReadAhead {
 public:
  // folder + "/" + each name, in the order given.
  DiveReadAhead(std::string folder, const std::vector<std::string>& names);
  ~DiveReadAhead();  // stops the reader and waits for it
  DiveReadAhead(const DiveReadAhead&) = delete;
  DiveReadAhead& operator=(const DiveReadAhead&) = delete;

  // The next file's read, in the order of the names; call once per name.
  DiveCsvRead next();

 private:
  void run();

  const std::string folder_;
  const std::vector<std::string>& names_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<DiveCsvRead> ready_;
  bool stop_ = false;
  std::thread reader_;
};

}  // namespace bx
