/*
 * Hands an export's pieces from the composing thread to one writer thread through a bounded queue
 * guarded by one mutex. write() blocks while the queue is full, run() takes pieces in order and
 * writes them outside the lock, and finish() must return before the caller uses the file itself. A
 * failed piece sets failed_ for good.
 */
#include "logbook/export_write_behind.h"

namespace bx {

ExportWriteBehind::ExportWriteBehind(ExportStagingFile& file) : file_(file), writer_([this] { run(); }) {}

ExportWriteBehind::~ExportWriteBehind() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    waiting_.clear();
  }
  queued_.notify_one();
  writer_.join();
}

bool ExportWriteBehind::write(std::string_view piece) {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return failed_ || waiting_.size() < kExportPiecesWaiting; });
  if (failed_) return false;
  std::string buffer;
  if (!spare_.empty()) {
    buffer = std::move(spare_.back());
    spare_.pop_back();
  }
  buffer.assign(piece);
  waiting_.push_back(std::move(buffer));
  // With more waiting or a write under way, the writer checks the queue again before it sleeps, so
  // no wake-up is needed.
  const bool wake = waiting_.size() == 1 && !writing_;
  lock.unlock();
  if (wake) queued_.notify_one();
  return true;
}

bool ExportWriteBehind::finish() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return waiting_.empty() && !writing_; });
  return !failed_;
}

void ExportWriteBehind::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
    if (stop_) return;
    std::string piece = std::move(waiting_.front());
    waiting_.pop_front();
    writing_ = true;
    lock.unlock();
    const bool ok = file_.write(piece);
    lock.lock();
    writing_ = false;
    if (!ok) {
      failed_ = true;
      waiting_.clear();  // nothing after a failed piece may reach the file
    }
    piece.clear();
    spare_.push_back(std::move(piece));
    done_.notify_one();
  }
}

}  // namespace bx
