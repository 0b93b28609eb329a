// "Download all new" over a real pty to the simulator: the batch runs each
// row through its single-download flow, skips rows already saved, keeps
// going past a clip that fails, stops after the current item, ends with the
// link, and holds the window open while it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "protocol/commands.h"
#include "support/link_harness.h"

namespace bx {
namespace {

namespace fs = std::filesystem;
using test::LinkHarness;

constexpr int kClips = 4;
constexpr int kDives = 5;

// A few days of the trip: the newest dives and the first clips, unthrottled.
sim::Config shortTrip() {
  sim::Config config =
      sim::Config::forTrip(sim::Date{test::kTestToday.year, test::kTestToday.month, test::kTestToday.day});
  config.bytesPerSecond = 0;
  config.clips.resize(kClips);
  const int newest = static_cast<int>(config.dives.size()) - 1;
  std::erase_if(config.dives, [newest](const sim::Dive& d) { return d.logNumber <= newest - kDives; });
  return config;
}

struct BatchFlow {
  explicit BatchFlow(sim::Config config = shortTrip()) : h(std::move(config)) {}

  // Virtual time in small steps, each with a real pause for the receive
  // thread, so that the watchdog counts only real silence.
  void step() {
    h.loop.advance(20);
    h.loop.waitForPosted(3);
    h.loop.drain();
  }
  bool runWhile(const std::function<bool()>& pred, int maxSteps = 20000) {
    for (int i = 0; i < maxSteps && pred(); ++i) step();
    h.eventually([] { return false; }, 10);
    return !pred();
  }
  bool runBatch() { return runWhile([&] { return h.controller->batchRunning(); }); }

  // The command lines since `from` that start with prefix.
  int sentSince(size_t from, const std::string& prefix) const {
    const auto all = h.commands();
    int n = 0;
    for (size_t i = from; i < all.size(); ++i) n += all[i].rfind(prefix, 0) == 0;
    return n;
  }
  std::string savedPath(TableId table, int row) { return h.controller->savedFilePath(table, row); }
  int marked(TableId table) {
    int n = 0;
    for (int row = 0; row < h.controller->rowCount(table); ++row) n += !savedPath(table, row).empty();
    return n;
  }
  bool downloadsOn() {
    return h.window.button_download_voice().isEnabled() && h.window.button_download_log().isEnabled() &&
           h.window.button_reconnect().isEnabled();
  }
  bool anyDownloadOn() {
    return h.window.button_download_voice().isEnabled() || h.window.button_download_log().isEnabled() ||
           h.window.button_download_all_voice().isEnabled() || h.window.button_download_all_log().isEnabled() ||
           h.window.button_reconnect().isEnabled() || h.window.comboBox_index_search_range().isEnabled();
  }
  // The recording a voice row downloads ("vh03" asks for recording 3).
  std::string voiceCommandOf(int row) {
    const int recording = h.controller->rowNumber(TableId::Voice, row) - 1;
    std::string line = cmd::voiceData(true, static_cast<unsigned long>(recording));
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
  }

  LinkHarness h;
};

TEST(BatchDownload, SavesEveryRowWithoutAMarkAndSkipsTheSavedOnes) {
  // The closing "#detail" of the single dive below gets no reply.
  sim::Config config = shortTrip();
  sim::CommandFault silent;
  silent.command = "#detail";
  silent.request = 3;
  config.faults.push_back(silent);
  BatchFlow f(config);
  ASSERT_TRUE(f.h.connect());
  ASSERT_EQ(f.h.controller->rowCount(TableId::Voice), kClips);
  ASSERT_EQ(f.h.controller->rowCount(TableId::Log), kDives);
  EXPECT_EQ(f.marked(TableId::Voice) + f.marked(TableId::Log), 0);
  EXPECT_FALSE(f.h.window.button_download_all_voice().isHidden());
  EXPECT_TRUE(f.h.window.button_download_all_voice().isEnabled());
  EXPECT_TRUE(f.h.window.button_stop_batch().isHidden());

  // One clip and one dive the single way: each keeps its own message, and
  // its row is marked as soon as it is saved.
  const std::string clipRow = f.h.controller->rowText(TableId::Voice, 1);
  f.h.window.view_voice_index().selectRow(1);
  f.h.controller->action_button_download_voice();
  ASSERT_TRUE(f.runWhile([&] { return f.h.outcomes.size() < 1 || !f.h.atRest(); }));
  f.h.window.view_log_index().selectRow(3);
  f.h.controller->action_button_download_log();
  ASSERT_TRUE(f.runWhile([&] { return f.h.outcomes.size() < 2; }));
  ASSERT_EQ(f.h.window.messages.size(), 2u);
  EXPECT_NE(f.savedPath(TableId::Voice, 1), "");
  EXPECT_NE(f.savedPath(TableId::Log, 3), "");
  EXPECT_EQ(f.marked(TableId::Voice) + f.marked(TableId::Log), 2);
  // The window is told of the rows whose mark changed, each download's own.
  ASSERT_EQ(f.h.window.marksChanged, (std::vector<TableId>{TableId::Voice, TableId::Log}));
  EXPECT_EQ(f.h.window.markedRows, (std::vector<std::pair<int, int>>{{1, 1}, {3, 3}}));
  EXPECT_EQ(f.h.controller->rowText(TableId::Voice, 1), clipRow) << "a mark never changes the row text";

  // Pressed while the dive's closing "#detail" has no reply: the batch
  // waits for it as a download button does, then starts.
  ASSERT_TRUE(f.h.controller->closingReplyPending());
  const size_t before = f.h.commands().size();
  f.h.controller->action_download_all_new();
  EXPECT_FALSE(f.h.controller->batchRunning());
  ASSERT_TRUE(f.runWhile([&] { return !f.h.controller->batchRunning(); }, 100));
  ASSERT_TRUE(f.runBatch());
  ASSERT_EQ(f.h.batches.size(), 1u);
  const BatchReport& report = f.h.batches[0];
  EXPECT_EQ(report.end, BatchReport::Completed);
  EXPECT_EQ(report.savedCount(TableId::Voice), kClips - 1);
  EXPECT_EQ(report.savedCount(TableId::Log), kDives - 1);
  EXPECT_TRUE(report.failures.empty());
  // The marked rows were not asked for again; the rest once each.
  EXPECT_EQ(f.sentSince(before, f.voiceCommandOf(1)), 0);
  EXPECT_EQ(f.sentSince(before, "vh"), kClips - 1);
  EXPECT_EQ(f.sentSince(before, "lp"), kDives - 1);
  // Clips first, and each dive's closing "#detail" before the next request.
  const auto sent = f.h.commands();
  int lastVoice = -1, firstDive = -1;
  bool closingDue = false;
  for (size_t i = before; i < sent.size(); ++i) {
    if (sent[i].rfind("vh", 0) == 0) lastVoice = static_cast<int>(i);
    if (sent[i].rfind("lp", 0) == 0) {
      if (firstDive < 0) firstDive = static_cast<int>(i);
      EXPECT_FALSE(closingDue) << "lp at " << i << " before the closing #detail";
      closingDue = true;
    }
    if (sent[i] == "#detail") closingDue = false;
  }
  EXPECT_LT(lastVoice, firstDive);
  // The dives have no progress of their own: the bar counts them, to full.
  ASSERT_FALSE(f.h.window.progressValues.empty());
  EXPECT_EQ(f.h.window.progressValues.back(), 100);
  EXPECT_NE(std::find(f.h.window.progressValues.begin(), f.h.window.progressValues.end(), 25.0),
            f.h.window.progressValues.end()) << "the second of four dives";
  // One summary, no box per item; every row is saved and marked now.
  EXPECT_EQ(f.h.window.messages.size(), 3u);
  EXPECT_EQ(f.marked(TableId::Voice), kClips);
  EXPECT_EQ(f.marked(TableId::Log), kDives);
  EXPECT_EQ(std::distance(fs::directory_iterator(f.h.voiceFolder()), fs::directory_iterator()), kClips);
  EXPECT_TRUE(f.downloadsOn());
  EXPECT_TRUE(f.h.window.button_stop_batch().isHidden());

  // Again: nothing is new, nothing is asked for, and the summary says so.
  const size_t again = f.h.commands().size();
  f.h.controller->action_download_all_new();
  ASSERT_TRUE(f.runBatch());
  ASSERT_EQ(f.h.batches.size(), 2u);
  EXPECT_EQ(f.h.batches[1].items(), 0);
  EXPECT_EQ(f.h.commands().size(), again);
  EXPECT_EQ(f.h.window.messages.back(), "batch_nothing_new");
}

TEST(BatchDownload, AClipThatStallsPastItsRetriesIsNamedAndTheRestAreSaved) {
  // The third clip always comes 100 bytes short: retried, then given up.
  sim::Config config = shortTrip();
  const int64_t size = sim::voiceClipSize(config.clips[2], config.ring);
  BatchFlow f(config);
  ASSERT_TRUE(f.h.connect());
  const std::string stalling = f.voiceCommandOf(2);
  sim::CommandFault fault;
  fault.command = stalling;
  fault.action = sim::CommandFault::Action::StallAfter;
  fault.count = size - 100;
  config.faults.push_back(fault);
  f.h.instrument.setConfig(config);

  f.h.controller->action_button_download_all_voice();
  ASSERT_TRUE(f.runBatch());
  ASSERT_EQ(f.h.batches.size(), 1u);
  const BatchReport& report = f.h.batches[0];
  EXPECT_EQ(report.end, BatchReport::Completed);
  EXPECT_EQ(report.savedCount(TableId::Voice), kClips - 1);
  EXPECT_EQ(report.savedCount(TableId::Log), 0);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].item.row, 2);
  EXPECT_EQ(report.failures[0].item.text, f.h.controller->rowText(TableId::Voice, 2));
  EXPECT_EQ(report.failures[0].reason, "retry_recive_fail");
  EXPECT_EQ(f.sentSince(0, stalling), 3) << "the first attempt and two retries";
  EXPECT_EQ(f.savedPath(TableId::Voice, 2), "");
  EXPECT_EQ(f.marked(TableId::Voice), kClips - 1);
  EXPECT_EQ(f.h.window.messages.size(), 1u) << "the retries' message went into the summary";
  EXPECT_TRUE(f.downloadsOn());
}

TEST(BatchDownload, StopEndsTheBatchAfterTheItemInFlightAndQuittingIsRefusedMeanwhile) {
  BatchFlow f;
  ASSERT_TRUE(f.h.connect());
  const size_t before = f.h.commands().size();
  f.h.controller->action_button_download_all_voice();
  ASSERT_TRUE(f.runWhile([&] { return f.sentSince(before, "vh") < 2; }));
  ASSERT_TRUE(f.h.controller->batchRunning());

  // While it runs the controls are off as during one download; Stop is on.
  EXPECT_FALSE(f.anyDownloadOn());
  EXPECT_FALSE(f.h.window.button_stop_batch().isHidden());
  EXPECT_TRUE(f.h.window.button_stop_batch().isEnabled());
  EXPECT_FALSE(f.h.window.label_batch_progress().isHidden());
  EXPECT_FALSE(f.h.window.label_batch_progress().text().empty());
  f.step();
  f.h.tick();
  EXPECT_TRUE(f.h.controller->isProcessing());
  EXPECT_FALSE(f.h.controller->windowShouldClose());
  EXPECT_EQ(f.h.window.messages, std::vector<std::string>{"batch_quit_refused"});

  f.h.controller->action_button_stop_batch();
  EXPECT_FALSE(f.h.window.button_stop_batch().isEnabled());
  ASSERT_TRUE(f.runBatch());
  ASSERT_EQ(f.h.batches.size(), 1u);
  const BatchReport& report = f.h.batches[0];
  EXPECT_EQ(report.end, BatchReport::Stopped);
  EXPECT_EQ(report.savedCount(TableId::Voice), 2) << "the clip in flight completes";
  EXPECT_EQ(report.notRunCount(TableId::Voice), kClips - 2);
  EXPECT_EQ(f.sentSince(before, "vh"), 2);
  EXPECT_EQ(f.marked(TableId::Voice), 2);
  EXPECT_EQ(f.h.window.messages.size(), 2u);
  EXPECT_TRUE(f.downloadsOn());
  EXPECT_TRUE(f.h.controller->windowShouldClose());
}

TEST(BatchDownload, AnUnplugEndsTheBatchWithWhatWasSavedBefore) {
  sim::Config config = shortTrip();
  const int64_t size = sim::voiceClipSize(config.clips[1], config.ring);
  BatchFlow f(config);
  ASSERT_TRUE(f.h.connect());
  // The second clip stops halfway; the instrument is pulled meanwhile.
  sim::CommandFault fault;
  fault.command = f.voiceCommandOf(1);
  fault.action = sim::CommandFault::Action::StallAfter;
  fault.count = size / 2;
  config.faults.push_back(fault);
  f.h.instrument.setConfig(config);

  f.h.controller->action_download_all_new();
  ASSERT_TRUE(f.runWhile([&] { return f.h.engine().clip().bytesReceived() < size / 2 || f.h.outcomes.empty(); }));
  f.h.unplug();
  ASSERT_TRUE(f.runBatch());
  ASSERT_EQ(f.h.batches.size(), 1u);
  const BatchReport& report = f.h.batches[0];
  EXPECT_EQ(report.end, BatchReport::LinkLost);
  EXPECT_EQ(report.savedCount(TableId::Voice), 1);
  EXPECT_EQ(report.failedCount(TableId::Voice), 1);
  EXPECT_EQ(report.notRunCount(TableId::Voice), kClips - 2);
  EXPECT_EQ(report.notRunCount(TableId::Log), kDives);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].item.row, 1);
  EXPECT_EQ(f.marked(TableId::Voice), 1);
  EXPECT_EQ(f.h.window.messages.size(), 1u) << "one summary";
  EXPECT_FALSE(f.h.controller->batchRunning());
  EXPECT_TRUE(f.h.controller->windowShouldClose());
  EXPECT_FALSE(f.h.window.button_download_voice().isEnabled() && f.h.window.button_download_all_voice().isEnabled());
}

}  // namespace
}  // namespace bx
