/*
 * Parses files on a worker thread and hands them over through a bounded queue; one mutex guards
 * the queue and the stop flag, and one condition variable wakes both sides.
 */
#include "logbook/dive_read_ahead.h"

namespace bx {

// names_ is a reference, so the caller's vector must outlive this object unchanged. reader_ is
// declared last, so the members run() uses exist before the thread starts.
DiveReadAhead::DiveReadAhead(std::string folder, const std::vector<std::string>& names)
    : folder_(std::move(folder)), names_(names), reader_([this] { run(); }) {}

DiveReadAhead::~DiveReadAhead() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  reader_.join();
}

void DiveReadAhead::run() {
  for (const std::string& name : names_) {
    DiveCsvRead read = ReadDiveCsvFile(folder_ + "/" + name);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stop_ || ready_.size() < kDiveReadAhead; });
    if (stop_) return;
    ready_.push_back(std::move(read));
    lock.unlock();
    changed_.notify_all();
  }
}

DiveCsvRead DiveReadAhead::next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !ready_.empty(); });
  DiveCsvRead read = std::move(ready_.front());
  ready_.pop_front();
  lock.unlock();
  changed_.notify_all();
  return read;
}

}  // namespace bx
