#include "divelog/dive_log_download.h"

#include <cstdint>

#include "logbook/csv_writer.h"
#include "logbook/dive_log_text.h"
#include "platform/localized.h"
#include "platform/log.h"
#include "platform/path.h"
#include "platform/save_failure.h"
#include "protocol/commands.h"
#include "protocol/link_session.h"

namespace bx {

void DiveLogDownload::action_button_download_log() {
  SharedState& s = c_.state();
  if (s.g_serial_port_status.load() != CONNECTED_IDLE) return;
  if (!c_.linkQuietFor(WaitingAction::DownloadLog, [this] { action_button_download_log(); })) return;
  if (!c_.CreateFolder()) return;
  if (c_.rowCount(TableId::Log) > 0 && c_.selectedRow(TableId::Log) < 0) {
    c_.reloadRows(TableId::Log);
    c_.selectRow(TableId::Log, 0);
  }
  const long count = c_.rowCount(TableId::Log);
  const long row = c_.selectedRow(TableId::Log);
  if (count == 0 || row < 0) return;
  if (count <= row) {
    log(LogLevel::Error, "action_button_download_log:error:count=%ld,sel=%ld", count, row);
    return;
  }
  const int number = c_.rowNumber(TableId::Log, static_cast<int>(row));
  s.g_log_number.store(number);
  // A log the instrument no longer holds is refused without a word.
  if (!cmd::isLogNumber(number) || int64_t{s.g_history_start.load()} - number >= s.g_history_number_of.load()) return;

  s.g_dive_log_block_length.store(0);
  s.g_receive_data_type_is_voice_record.store(eSERIAL_RX_LOG_DATA);
  s.g_log_transfer_mode.store(kLogTransferDownload);
  if (!c_.writeString(cmd::logBlock(number))) {
    const std::string text = "Benthovox power is off";
    c_.messageBox(text);
    s.g_auto_index_update.store(0);
    c_.notifyDownloadEnded({DownloadOutcome::Log, false, {}, text});
  }
}

DiveLogDownload::DiveLogDownload(LinkSession& session)
    : c_(session), saves_([&session](std::function<void()> task) { session.post(std::move(task)); }) {}

void DiveLogDownload::blockReceived(const std::vector<uint8_t>& block) {
  SharedState& s = c_.state();
  const std::string baseName = DiveLogBaseName(block);
  const std::string path = s.paths().g_logFolderPath + "/" + DiveLogCsvFileName(block);
  // The closing "#detail" is due before the link looks idle: a command sent
  // in between would go out ahead of it, and its reply would be read as
  // that command's answer.
  s.g_receive_data_type_is_voice_record.store(eSERIAL_RX_RESPONSE);
  c_.sendClosingDetail();
  s.g_serial_port_status.store(CONNECTED_IDLE);
  s.g_log_transfer_mode.store(kLogTransferIndex);
  // The save waits for the disk (the file's fsync and rename, its folder's
  // fsync): never on this thread. Its outcome comes back as an event.
  saves_.run([this, block, baseName, path]() -> std::function<void()> {
    std::string reason;
    const bool saved = DiveLogCsvSave(&block, path, &reason);
    return [this, baseName, saved, path, reason] {
      // A file that could not be written is reported as such, never as
      // done, with what the operating system said when it said something.
      const std::string text = !saved && !reason.empty()
                                   ? saveFailureMessage(reason, FolderOf(path)) + baseName
                                   : baseName + "\r\n" + localized(saved ? "download_complete" : "save_fail");
      c_.messageBox(text);
      c_.notifyDownloadEnded({DownloadOutcome::Log, saved, saved ? path : std::string(), saved ? std::string() : text});
    };
  });
  // After the closing "#detail": Reconnect waits for its reply.
  c_.linkChanged();
}

}  // namespace bx
