#include "logbook/dive_read_ahead.h"

#include <algorithm>

namespace bx {
namespace {

// Parsing is most of an export's work; a few readers keep the writer fed
// and leave the rest of the machine to the user.
size_t readerCount(size_t names) {
  if (names == 0) return 0;
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<size_t>(std::min(cores - 1, names), 1, 3);
}

}  // namespace

DiveReadAhead::DiveReadAhead(std::string folder, const std::vector<std::string>& names)
    : folder_(std::move(folder)), names_(names), slots_(kDiveReadAhead) {
  const size_t count = readerCount(names.size());
  readers_.reserve(count);
  for (size_t i = 0; i < count; ++i) readers_.emplace_back([this] { run(); });
}

DiveReadAhead::~DiveReadAhead() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  readable_.notify_all();
  for (auto& reader : readers_) reader.join();
}

void DiveReadAhead::run() {
  std::vector<DiveCsvRead> reads;
  reads.reserve(kDiveReadChunk);
  std::unique_lock lock(mutex_);
  for (;;) {
    readable_.wait(lock, [this] {
      return stop_ || nextToRead_ >= names_.size() || nextToRead_ + kDiveReadChunk <= nextToTake_ + kDiveReadAhead;
    });
    if (stop_ || nextToRead_ >= names_.size()) return;
    const size_t first = nextToRead_;
    const size_t end = std::min(first + kDiveReadChunk, names_.size());
    nextToRead_ = end;
    lock.unlock();
    reads.clear();
    for (size_t i = first; i < end; ++i) reads.push_back(ReadDiveCsvFile(folder_ + "/" + names_[i]));
    lock.lock();
    for (size_t i = first; i < end; ++i) slots_[i % kDiveReadAhead] = std::move(reads[i - first]);
    if (first == nextToTake_) taken_.notify_one();
  }
}

DiveCsvRead DiveReadAhead::next() {
  std::unique_lock lock(mutex_);
  auto& slot = slots_[nextToTake_ % kDiveReadAhead];
  taken_.wait(lock, [&slot] { return slot.has_value(); });
  DiveCsvRead read = std::move(*slot);
  slot.reset();
  // A chunk's room is free once its last dive is taken.
  if (++nextToTake_ % kDiveReadChunk == 0) readable_.notify_one();
  return read;
}

}  // namespace bx
