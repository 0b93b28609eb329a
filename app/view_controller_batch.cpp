// "Download all new": the controller's side of the batch runner. Each item
// goes through the single-download flow of its list, pressed as the user
// would press it, once the link is at rest; the reasons of the outcomes go
// into the one summary at the end, in place of the flows' messages.
#include "app/batch_summary.h"
#include "app/control_rules.h"
#include "app/view_controller.h"
#include "platform/localized.h"
#include "platform/log.h"

namespace bx {

void ViewController::setUpBatchControls() {
  window_.button_download_all_voice().setTitle(localized("button_download_all_voice"));
  window_.button_download_all_log().setTitle(localized("button_download_all_log"));
  window_.button_stop_batch().setTitle(localized("button_stop_batch"));
  batchProgressText_.clear();
}

std::vector<BatchItem> ViewController::batchItems(TableId table, bool onlyUnsaved) {
  refreshSavedMarks(table);
  std::vector<BatchItem> items;
  const auto& files = rowFiles(table);
  for (int row = 0; row < rowCount(table); ++row) {
    const bool saved = static_cast<size_t>(row) < files.size() && files[static_cast<size_t>(row)].saved;
    if (onlyUnsaved && saved) continue;
    items.push_back({table, row, rowText(table, row)});
  }
  return items;
}

bool ViewController::startBatch(std::vector<BatchItem> items) {
  // Pressed while the reply to a closing "#detail" is still due, as a
  // download button is: the batch starts once it is in.
  if (!batchRunning() && !engine_.quietFor(WaitingAction::Batch, [this, items] { startBatch(items); })) return true;
  if (batchRunning() || !linkAtRest()) {
    log(LogLevel::Warning, "batch download refused: %s", batchRunning() ? "one is running" : "the link is busy");
    return false;
  }
  if (!batch_) {
    BatchDownload::Hooks hooks;
    // Actions that waited for the link go first: a press behind them would
    // be queued too, and run outside the batch.
    hooks.atRest = [this] { return engine_.linkAtRest() && !engine_.waitingActions(); };
    hooks.linkGone = [this] { return engine_.linkGone(); };
    hooks.press = [this](const BatchItem& item) -> std::optional<std::string> {
      selectRow(item.table, item.row);
      folderFailure_.clear();
      bool started;
      if (item.table == TableId::Voice) {
        action_button_download_voice();
        started = engine_.clip().active();
      } else {
        action_button_download_log();
        started = engine_.diveDownloadInFlight();
      }
      if (started) return std::nullopt;
      return folderFailure_;
    };
    hooks.progress = [this](const BatchItem& item, int position, int total) {
      batchProgressText_ = batchProgressText(item.table, position, total);
      // A dive has no progress of its own: the bar counts the dives.
      if (item.table == TableId::Log) {
        engine_.showProgress(true);
        engine_.setProgress(total > 0 ? 100.0 * (position - 1) / total : 0.0);
      }
    };
    hooks.finished = [this](const BatchReport& report) { batchFinished(report); };
    hooks.defaultReason = localized("recive_fail");
    hooks.linkLostReason = localized("batch_link_lost_reason");
    batch_ = std::make_unique<BatchDownload>(std::move(hooks));
  }
  progressHiddenBeforeBatch_ = !engine_.snapshot().progress.shown;
  batch_->start(std::move(items));
  // Quitting is refused from now on, not from the next driver tick.
  isProcessing_ = true;
  if (options_.setIsProcessing) options_.setIsProcessing(true);
  applyControls();
  linkChanged();  // the first item goes once this press has returned
  return true;
}

void ViewController::stopBatch() {
  if (!batchRunning()) return;
  log(LogLevel::Info, "batch download: stop after the current item");
  batch_->stop();
  applyControls();
}

void ViewController::batchLinkLost() {
  if (batchRunning()) batch_->linkLost();
}

void ViewController::batchDownloadEnded(const Outcome& outcome) {
  if (batchRunning()) batch_->downloadEnded(outcome);
}

bool ViewController::batchTakesMessage(const std::string& text) {
  if (!batchRunning()) return false;
  // The summary names each failure with its outcome's reason.
  log(LogLevel::Info, "batch download: message kept for the summary: %s", text.c_str());
  return true;
}

void ViewController::batchFinished(const BatchReport& report) {
  batchProgressText_.clear();
  const bool voiceRan = report.savedCount(TableId::Voice) + report.failedCount(TableId::Voice) > 0;
  const int divesRun = report.savedCount(TableId::Log) + report.failedCount(TableId::Log);
  const int dives = divesRun + report.notRunCount(TableId::Log);
  if (divesRun > 0) engine_.setProgress(100.0 * divesRun / dives);
  if (progressHiddenBeforeBatch_ && !voiceRan) engine_.showProgress(false);
  applyControls();
  // Shown once the flow that ended the batch has returned.
  post([this, report] {
    window_.messageBox(batchSummaryText(report));
    if (options_.batchEnded) options_.batchEnded(report);
  });
}

void ViewController::action_button_download_all_voice() { startBatch(batchItems(TableId::Voice, true)); }

void ViewController::action_button_download_all_log() { startBatch(batchItems(TableId::Log, true)); }

void ViewController::action_download_all_new() {
  std::vector<BatchItem> items = batchItems(TableId::Voice, true);
  std::vector<BatchItem> dives = batchItems(TableId::Log, true);
  items.insert(items.end(), dives.begin(), dives.end());
  startBatch(std::move(items));
}

void ViewController::action_button_stop_batch() { stopBatch(); }

}  // namespace bx
