#pragma once
// Writes an export's pieces to its staging file on a thread of its own, so
// that composing the next dives never waits for the page cache or the disk.
// At most a few pieces wait, so memory stays flat however long the export.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "logbook/export_staging.h"

namespace bx {

inline constexpr size_t kExportPiecesWaiting = 4;

class ExportWriteBehind {
 public:
  explicit ExportWriteBehind(ExportStagingFile& file);
  ~ExportWriteBehind();  // drops what waits and waits for the writer
  ExportWriteBehind(const ExportWriteBehind&) = delete;
  ExportWriteBehind& operator=(const ExportWriteBehind&) = delete;

  // Queues a copy of the piece; false once a write failed.
  bool write(std::string_view piece);
  // Waits until every piece is written; false if a write failed (the
  // file's error() says why). The file is the caller's alone afterwards.
  bool finish();

 private:
  void run();

  ExportStagingFile& file_;
  std::mutex mutex_;
  std::condition_variable queued_;  // a piece waits, or the writer is to stop
  std::condition_variable done_;    // a piece was written
  std::deque<std::string> waiting_;
  std::vector<std::string> spare_;  // written pieces' buffers, for reuse
  bool writing_ = false;
  bool stop_ = false;
  bool failed_ = false;
  std::thread writer_;
};

}  // namespace bx
