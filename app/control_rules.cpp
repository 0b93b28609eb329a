#include "app/control_rules.h"

#include "platform/text.h"

namespace bx {
namespace {

void enableButton(Button& button, bool enable) {
  if (enable && button.isHidden()) button.setHidden(false);
  button.setEnabled(enable);
}

}  // namespace

std::string serialNumberCaption(const std::string& serialNumber) { return "SN." + serialNumber; }

Controls controlsFor(const LinkSnapshot& link, const ListsView& lists, const BatchView& batch) {
  Controls c;
  const bool idle = link.phase == LinkPhase::Idle && link.portOpen && !batch.running;
  // A clip is picked from the list; a dive list empty for the search range
  // still has its button, as the instrument holds dives.
  c.downloadVoice = idle && lists.voiceRows > 0;
  c.downloadLog = idle && lists.divesHeld > 0;
  // The voice list is there to look at while the dives are still walked.
  c.voiceList = (idle || (link.phase == LinkPhase::WalkingDives && !batch.running)) && lists.voiceRows > 0;
  c.logList = idle && lists.logRows > 0;
  // A load cut short by a failure or a loss leaves what it read in view.
  const bool ended = link.phase == LinkPhase::Failed || link.phase == LinkPhase::Gone;
  c.voiceListShown = c.voiceList || (ended && lists.voiceRows > 0);
  c.logListShown = c.logList || (ended && lists.logRows > 0);
  // A "#kind" or "vi" may go out only with the link at rest; before any
  // port is open the range can be chosen for the first load.
  const bool rest = link.atRest && link.portOpen && !batch.running;
  c.searchRange = rest || (link.phase == LinkPhase::NoInstrument && !link.portOpen);
  if (link.phase == LinkPhase::Failed || link.phase == LinkPhase::Gone) c.searchRange = std::nullopt;
  // Reconnect is the way back from a failure whenever the port is still open.
  c.reconnect = rest || (link.phase == LinkPhase::Failed && link.portOpen);
  c.downloadAllVoice = c.downloadVoice;
  c.downloadAllLog = c.downloadLog;
  if (c.voiceList) c.voiceCaption = lists.voiceSelection;
  if (c.logList) c.logCaption = lists.logSelection;
  c.batchShown = batch.running;
  c.stopBatch = batch.running && !batch.stopRequested;
  const bool unidentified = link.phase == LinkPhase::NoInstrument || link.phase == LinkPhase::Failed ||
                            link.phase == LinkPhase::Gone;
  // The instrument's text as a label shows it: no control or format
  // character (a bidi override) reorders or hides what is around it.
  if (!unidentified) {
    c.model = withoutControls(link.identity.model);
    c.version = withoutControls(link.identity.version);
  }
  c.pictureShown = !link.listsLayout;
  c.noticeShown = !link.listsLayout || !link.notice.empty();
  c.notice = link.notice;
  c.captionsShown = link.listsLayout;
  c.disconnectShown = link.disconnectShown;
  c.progressShown = link.progress.shown;
  c.progress = link.progress.percent;
  c.progressStatus = link.progress.status;
  c.batchProgress = batch.progressText;
  c.serialNumber = serialNumberCaption(unidentified ? std::string() : withoutControls(link.identity.serialNumber));
  return c;
}

void ControlsApplier::apply(const Controls& c) {
  const bool first = !applied_;
  const Controls last = applied_.value_or(Controls{});
  applied_ = c;
  Window& w = window_;
  const auto changed = [&](auto member) { return first || c.*member != last.*member; };
  if (first) {
    // Before anything is identified: no list, no caption, no download button.
    w.button_download_voice().setHidden(true);
    w.button_download_log().setHidden(true);
    w.label_voice_index().setHidden(true);
    w.label_log_index().setHidden(true);
    w.tableView_voice_index().setHidden(true);
    w.tableView_log_index().setHidden(true);
  }
  if (changed(&Controls::pictureShown)) w.pictureBox_set_benthovox2().setHidden(!c.pictureShown);
  if (changed(&Controls::notice)) w.label_poweron_message().setText(c.notice);
  if (changed(&Controls::noticeShown)) w.label_poweron_message().setHidden(!c.noticeShown);
  if (changed(&Controls::captionsShown)) {
    w.label_recorded_voice().setHidden(!c.captionsShown);
    w.label_dive_log().setHidden(!c.captionsShown);
  }
  if (changed(&Controls::disconnectShown)) w.label_com_number().setHidden(!c.disconnectShown);
  if (changed(&Controls::progressShown)) w.progressBar_cdc().setHidden(!c.progressShown);
  if (changed(&Controls::progress)) w.progressBar_cdc().setValue(c.progress);
  if (changed(&Controls::progressStatus)) w.progressBar_cdc().setStatusText(c.progressStatus);
  if (changed(&Controls::batchProgress)) w.label_batch_progress().setText(c.batchProgress);
  if (changed(&Controls::model)) w.label_type().setText(c.model);
  if (changed(&Controls::version)) w.label_version().setText(c.version);
  if (changed(&Controls::serialNumber)) w.label_serial_number().setText(c.serialNumber);
  const auto list = [&](bool Controls::*on, bool Controls::*shown, std::string Controls::*text, ScrollView& container,
                        Label& caption, TableView& view) {
    if (changed(shown) && c.*shown && container.isHidden()) {
      container.setHidden(false);
      caption.setHidden(false);
    }
    if (changed(on)) view.setEnabled(c.*on);
    // A selection made while the list is off (a batch's item) keeps its
    // caption until the list changes.
    if (changed(on) || (c.*on && changed(text))) {
      caption.setText(c.*text);
      if (c.*on) caption.bringForward();
    }
  };
  list(&Controls::voiceList, &Controls::voiceListShown, &Controls::voiceCaption, w.tableView_voice_index(),
       w.label_voice_index(), w.view_voice_index());
  list(&Controls::logList, &Controls::logListShown, &Controls::logCaption, w.tableView_log_index(),
       w.label_log_index(), w.view_log_index());
  const auto button = [&](bool Controls::*member, Button& target) {
    if (changed(member)) enableButton(target, c.*member);
  };
  button(&Controls::downloadVoice, w.button_download_voice());
  button(&Controls::downloadLog, w.button_download_log());
  button(&Controls::reconnect, w.button_reconnect());
  if (c.searchRange && changed(&Controls::searchRange)) w.comboBox_index_search_range().setEnabled(*c.searchRange);
  // "Download all new" follows its list's download button, shown with it.
  w.button_download_all_voice().setHidden(w.button_download_voice().isHidden());
  w.button_download_all_log().setHidden(w.button_download_log().isHidden());
  if (changed(&Controls::downloadAllVoice)) w.button_download_all_voice().setEnabled(c.downloadAllVoice);
  if (changed(&Controls::downloadAllLog)) w.button_download_all_log().setEnabled(c.downloadAllLog);
  if (changed(&Controls::batchShown)) {
    w.button_stop_batch().setHidden(!c.batchShown);
    w.label_batch_progress().setHidden(!c.batchShown);
  }
  if (changed(&Controls::stopBatch)) w.button_stop_batch().setEnabled(c.stopBatch);
  if (first || c != last) w.controlsApplied(c);
}

}  // namespace bx
