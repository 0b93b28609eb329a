#include "app/batch_download.h"

#include "platform/log.h"

namespace bx {

namespace {
int slot(TableId table) { return static_cast<int>(table); }
}  // namespace

bool BatchDownload::start(std::vector<BatchItem> items) {
  if (running_) return false;
  items_ = std::move(items);
  next_ = 0;
  running_ = true;
  inFlight_ = false;
  stopRequested_ = false;
  linkGonePolls_ = 0;
  report_ = {};
  log(LogLevel::Info, "batch download: %lu items", static_cast<unsigned long>(items_.size()));
  return true;
}

void BatchDownload::poll() {
  if (!running_) return;
  const bool gone = hooks_.linkGone();
  if (inFlight_) {
    // The outcome of the item in flight should follow the link's loss; a
    // flow that never gives one must not hold the batch forever.
    linkGonePolls_ = gone ? linkGonePolls_ + 1 : 0;
    if (linkGonePolls_ > kLinkGoneGracePolls) linkLost();
    return;
  }
  // The batch ends with the link at rest, as a single download does; a
  // link that went ends it at once.
  const bool done = next_ == items_.size();
  if (gone) return finish(done ? BatchReport::Completed : BatchReport::LinkLost);
  if (!hooks_.atRest()) return;
  if (done) return finish(BatchReport::Completed);
  if (stopRequested_) return finish(BatchReport::Stopped);

  const BatchItem& item = items_[next_++];
  int position = 0;
  int total = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].table != item.table) continue;
    ++total;
    if (i < next_) ++position;
  }
  if (hooks_.progress) hooks_.progress(item, position, total);
  // An outcome may come back before the press returns (a command that could
  // not be written): it clears inFlight_ itself.
  inFlight_ = true;
  const std::optional<std::string> notStarted = hooks_.press(item);
  if (inFlight_ && notStarted) {
    inFlight_ = false;
    recordFailure(item, *notStarted);
  }
}

void BatchDownload::downloadEnded(const Outcome& outcome) {
  if (!running_ || !inFlight_ || next_ == 0) return;
  const BatchItem& item = items_[next_ - 1];
  const bool itemIsVoice = item.table == TableId::Voice;
  if (itemIsVoice != (outcome.kind == Outcome::Voice)) return;
  inFlight_ = false;
  linkGonePolls_ = 0;
  if (outcome.saved) {
    ++report_.saved[slot(item.table)];
    report_.savedItems.push_back({item, outcome.path});
    return;
  }
  if (hooks_.linkGone()) {
    recordFailure(item, outcome.reason.empty() ? hooks_.linkLostReason : outcome.reason);
    return finish(BatchReport::LinkLost);
  }
  recordFailure(item, outcome.reason);
}

void BatchDownload::linkLost() {
  if (!running_) return;
  if (inFlight_) {
    inFlight_ = false;
    recordFailure(items_[next_ - 1], hooks_.linkLostReason);
  }
  finish(BatchReport::LinkLost);
}

void BatchDownload::recordFailure(const BatchItem& item, const std::string& reason) {
  ++report_.failed[slot(item.table)];
  report_.failures.push_back({item, reason.empty() ? hooks_.defaultReason : reason});
}

void BatchDownload::finish(BatchReport::End end) {
  for (size_t i = next_; i < items_.size(); ++i) ++report_.notRun[slot(items_[i].table)];
  report_.end = end;
  running_ = false;
  inFlight_ = false;
  stopRequested_ = false;
  log(LogLevel::Info, "batch download ended: %d+%d saved, %d+%d failed, %d+%d not run", report_.saved[0],
      report_.saved[1], report_.failed[0], report_.failed[1], report_.notRun[0], report_.notRun[1]);
  const BatchReport report = report_;
  if (hooks_.finished) hooks_.finished(report);
}

}  // namespace bx
