#pragma once
// "Download all new": a queue of list rows run one after another through the
// single-download flows, as if the user selected each row and pressed its
// button. The runner knows no toolkit and no timer: the controller calls
// poll() after every event while it runs (the next item goes once the link
// is at rest), hands it every download outcome, whose reason is the reason
// of a failure, and tells it when the link goes.
// Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window.h"
#include "session/outcome.h"

namespace bx {

struct BatchItem {
  TableId table = TableId::Voice;
  int row = 0;
  std::string text;  // the row's text when the batch was made
};

struct BatchReport {
  enum End { Completed, Stopped, LinkLost };
  struct Failure {
    BatchItem item;
    std::string reason;
  };
  End end = Completed;
  int saved[2] = {0, 0};   // by table: voice, log
  int failed[2] = {0, 0};  // items that ran and were not saved
  int notRun[2] = {0, 0};  // items left when the batch ended early
  struct Saved {
    BatchItem item;
    std::string path;
  };
  std::vector<Failure> failures;
  std::vector<Saved> savedItems;

  int savedCount(TableId table) const { return saved[static_cast<int>(table)]; }
  int failedCount(TableId table) const { return failed[static_cast<int>(table)]; }
  int notRunCount(TableId table) const { return notRun[static_cast<int>(table)]; }
  int items() const { return saved[0] + saved[1] + failed[0] + failed[1] + notRun[0] + notRun[1]; }
};

class BatchDownload {
 public:
  struct Hooks {
    // A command may go out now (the quiet-link rule between items).
    std::function<bool()> atRest;
    // The instrument is gone or the link is closed.
    std::function<bool()> linkGone;
    // Selects the row and presses its download button; nullopt when a
    // transfer started (its outcome follows), else why nothing started (""
    // for no reason given).
    std::function<std::optional<std::string>(const BatchItem&)> press;
    // An item starts: its place among the items of its list (1-based).
    std::function<void(const BatchItem&, int position, int total)> progress;
    std::function<void(const BatchReport&)> finished;
    // The reason given for an item that ended unsaved without a message.
    std::string defaultReason;
    std::string linkLostReason;
  };

  // How many polls (events: a driver tick at least once a second) a
  // transfer may stay in flight with the link gone before the batch gives up
  // waiting for its outcome.
  static constexpr int kLinkGoneGracePolls = 5;

  explicit BatchDownload(Hooks hooks) : hooks_(std::move(hooks)) {}

  // Starts a batch (voice items before log items, in list order, as given);
  // false when one is running. An empty batch finishes at the next poll.
  bool start(std::vector<BatchItem> items);
  bool running() const { return running_; }
  bool inFlight() const { return inFlight_; }
  bool stopRequested() const { return stopRequested_; }
  // Ends the batch after the item in flight.
  void stop() { stopRequested_ = running_; }

  void poll();
  void downloadEnded(const Outcome& outcome);
  // The link went: the batch ends now, with what was saved before.
  void linkLost();

 private:
  void finish(BatchReport::End end);
  void recordFailure(const BatchItem& item, const std::string& reason);

  Hooks hooks_;
  std::vector<BatchItem> items_;
  size_t next_ = 0;
  bool running_ = false;
  bool inFlight_ = false;
  bool stopRequested_ = false;
  int linkGonePolls_ = 0;
  BatchReport report_;
};

}  // namespace bx
