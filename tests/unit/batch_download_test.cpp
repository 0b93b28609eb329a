// The batch runner on its own: items a press cannot start, outcomes that
// come back inside the press, a link that goes with no outcome, and the
// words of its summary.
#include "app/batch_download.h"

#include <gtest/gtest.h>

#include "app/batch_summary.h"
#include "platform/localized.h"

namespace bx {
namespace {

// Stands in for the window and the link around one BatchDownload. Its hooks read the fields at
// each call, so a test can change atRest, gone or press in the middle of a batch. They capture
// this, so a Runner must not be moved after construction.
struct Runner {
  Runner() {
    BatchDownload::Hooks hooks;
    hooks.atRest = [this] { return atRest; };
    hooks.linkGone = [this] { return gone; };
    hooks.press = [this](const BatchItem& item) {
      pressed.push_back(item.row);
      return press(item);
    };
    hooks.finished = [this](const BatchReport& r) { reports.push_back(r); };
    hooks.defaultReason = "failed";
    hooks.linkLostReason = "gone";
    batch = std::make_unique<BatchDownload>(std::move(hooks));
  }
  bool atRest = true;
  bool gone = false;
  // An empty optional means the download started; a string means it did not and gives the reason,
  // an empty one being replaced by defaultReason.
  std::function<std::optional<std::string>(const BatchItem&)> press = [](const BatchItem&) {
    return std::optional<std::string>();
  };
  std::vector<int> pressed;
  std::vector<BatchReport> reports;
  std::unique_ptr<BatchDownload> batch;
};

std::vector<BatchItem> clips(int n) {
  std::vector<BatchItem> items;
  for (int i = 0; i < n; ++i) items.push_back({TableId::Voice, i, "clip " + std::to_string(i)});
  return items;
}

TEST(BatchRunner, APressThatStartsNothingOrEndsAtOnceIsAFailureNotAHang) {
  Runner r;
  // Row 0 starts nothing; row 1's command cannot go out and its outcome
  // comes back before the press returns; row 2 completes as usual.
  r.press = [&r](const BatchItem& item) -> std::optional<std::string> {
    // Reports the failure from inside press, before the runner has its answer. The nullopt that
    // follows must not leave it waiting for a second outcome.
    if (item.row == 1) r.batch->downloadEnded({Outcome::Voice, false, {}, "power off"});
    if (item.row == 0) return "";
    return std::nullopt;
  };
  r.batch->start(clips(3));
  // Enough polls for rows 0 and 1 to fail and row 2 to be pressed, which then stays in flight
  // until its outcome comes.
  for (int i = 0; i < 5; ++i) r.batch->poll();
  ASSERT_TRUE(r.batch->inFlight());
  r.atRest = false;
  r.batch->poll();
  r.batch->downloadEnded({Outcome::Log, true, "x.csv", {}});  // not this item's kind
  r.batch->downloadEnded({Outcome::Voice, true, "c.wav", {}});
  r.batch->poll();
  EXPECT_TRUE(r.batch->running()) << "the batch ends with the link at rest";
  r.atRest = true;
  r.batch->poll();
  ASSERT_EQ(r.reports.size(), 1u);
  const BatchReport& report = r.reports[0];
  EXPECT_EQ(r.pressed, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(report.savedCount(TableId::Voice), 1);
  ASSERT_EQ(report.failures.size(), 2u);
  EXPECT_EQ(report.failures[0].reason, "failed");
  EXPECT_EQ(report.failures[1].reason, "power off");
  EXPECT_EQ(report.savedItems.at(0).path, "c.wav");
}

TEST(BatchRunner, ALinkThatGoesWithoutAnOutcomeEndsTheBatchAfterAGrace) {
  Runner r;
  r.batch->start(clips(3));
  r.batch->poll();
  r.gone = true;
  // Uses up the whole grace with the batch still running; the next poll ends it.
  for (int i = 0; i < BatchDownload::kLinkGoneGracePolls; ++i) r.batch->poll();
  EXPECT_TRUE(r.batch->running());
  r.batch->poll();
  ASSERT_EQ(r.reports.size(), 1u);
  EXPECT_EQ(r.reports[0].end, BatchReport::LinkLost);
  EXPECT_EQ(r.reports[0].failures.at(0).reason, "gone");
  // Of three clips, the one in flight fails and the two never pressed count as not run.
  EXPECT_EQ(r.reports[0].notRunCount(TableId::Voice), 2);
  r.batch->downloadEnded({Outcome::Voice, true, "late.wav", {}});  // after the end: ignored
  EXPECT_EQ(r.reports.size(), 1u);
}

TEST(BatchRunner, TheSummaryLineCountsWhatWasLeftAsFailed) {
  BatchReport report;
  report.saved[0] = 5;
  report.failed[0] = 1;
  report.saved[1] = 12;
  report.notRun[1] = 2;
  // Items not run are added to the failed ones: the log's 0 failed and 2 not run read as 2 failed.
  EXPECT_EQ(batchSummaryLine(report), "voice 5 saved, 1 failed; log 12 saved, 2 failed");
}

TEST(BatchRunner, ArgumentsAreFilledInOnePass) {
  setLocalizer([](const std::string& key) { return key == "k" ? std::string("%1 of %2, 100%") : std::string(); });
  // The %2 put in for %1 is not filled again, or the text would begin "7 of 7".
  EXPECT_EQ(localized("k", {"%2", "7"}), "%2 of 7, 100%");
  EXPECT_EQ(localized("k", {"3"}), "3 of %2, 100%");
  setLocalizer(nullptr);
}

}  // namespace
}  // namespace bx
