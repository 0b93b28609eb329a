#include "voice/voice_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/localized.h"
#include "platform/log.h"
#include "platform/text.h"
#include "protocol/commands.h"
#include "protocol/identification.h"
#include "protocol/link_session.h"
#include "voice/voice_index_entry.h"
#include "voice/wav_writer.h"

namespace bx {
namespace {

constexpr int kAckChunk = 2040;
// The largest shortfall that is worth a retry: less than one unacknowledged
// chunk can be lost in flight.
constexpr int kMaxRetriedShortfall = 2047;
constexpr int kStallTicks = 50;

std::string lastPathComponent(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return path;
  return path.substr(slash + 1);
}

bool writeAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

VoiceDownload::~VoiceDownload() {
  if (g_voice_file_handle >= 0) ::close(g_voice_file_handle);
}

void VoiceDownload::action_button_download_voice() {
  if (c_.state().g_serial_port_status.load() != CONNECTED_IDLE) {
    c_.DisableButtonControl();
    return;
  }
  // Pressed before the reply to a closing "#detail" is in, the clip would
  // have that reply in front of its bytes and overshoot its count.
  if (!c_.linkQuietFor([this] { action_button_download_voice(); })) return;
  if (!c_.CreateFolder()) return;
  DownloadVoiceData();
}

void VoiceDownload::DownloadVoiceData() {
  SharedState& s = c_.state();
  const int count = c_.rowCount(TableId::Voice);
  const int row = c_.selectedRow(TableId::Voice);
  if (count == 0 || row < 0 || row >= count) return;
  const std::string rowText = c_.rowText(TableId::Voice, row);
  log(LogLevel::Info, "DownloadVoiceData:sel:%s,%lu", rowText.c_str(), static_cast<unsigned long>(row));

  c_.DisableButtonControl();
  c_.disableSearchRangeAndReconnect();
  c_.showProgress(true);
  s.g_receive_data_type_is_voice_record.store(eSERIAL_RX_VOICE_DATA);
  if (s.g_voice_transfer_active.load() == 1) return;

  const int position = c_.rowNumber(TableId::Voice, row);
  if (position < 0) {
    log(LogLevel::Warning, "_comboBox_voice_index count different..index=%ld", static_cast<long>(row));
    return;
  }
  const auto index = s.voiceIndex();
  const VoiceRing ring{s.g_voice_data_block_first.load(), s.g_voice_data_block_last.load()};
  std::optional<std::string> wavName;
  std::string entry;
  const DataPaths paths = s.paths();
  if (index && position >= 0 && static_cast<size_t>(position) < index->size()) {
    entry = (*index)[static_cast<size_t>(position)];
    wavName = GetVoiceWaveFilename(paths.g_voiceFolderPath, entry, ring);
  }
  if (!wavName) {
    s.g_serial_port_status.store(SERIAL_DISCONNECTED);
    c_.DisableButtonControl();
    c_.Reconnect();
    log(LogLevel::Error, "g_saveWaveFilename nil!");
    endedUnsaved();
    return;
  }
  g_saveWaveFilename = *wavName;
  s.g_voice_expected_size.store(GetVoiceDataSize(entry, ring));

  const std::string& raw = paths.g_tempVoiceDataPath;
  if (::access(raw.c_str(), F_OK) == 0 && ::unlink(raw.c_str()) != 0) {
    log(LogLevel::Error, "file:%s removeError:%s", raw.c_str(), std::strerror(errno));
  }
  int fd = ::open(raw.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    log(LogLevel::Error, "DownloadVoiceData Filename=%s filehandle is nil.", raw.c_str());
    s.g_serial_port_status.store(SERIAL_DISCONNECTED);
    c_.DisableButtonControl();
    c_.Reconnect();
    endedUnsaved();
    return;
  }
  {
    std::lock_guard lock(fileMutex_);
    g_voice_file_handle = fd;
    rawWriteFailed_ = false;
  }
  s.g_voice_received_size.store(0);
  s.g_voice_transfer_active.store(1);
  s.g_voice_idle_ticks.store(0);

  const auto recording = static_cast<unsigned long>(position - 1);
  const bool acknowledged = s.g_voice_ack_mode.load() == 1;
  if (acknowledged) s.g_voice_unacked_bytes.store(0);
  if (!c_.writeString(cmd::voiceData(acknowledged, recording))) {
    s.g_auto_index_update.store(0);
    c_.messageBox("Benthovox power is off");
    CloseVoiceBinary();
    endedUnsaved();
    return;
  }
  c_.timer1Start();
}

void VoiceDownload::dataReceived(const uint8_t* bytes, size_t size) {
  SharedState& s = c_.state();
  {
    std::lock_guard lock(fileMutex_);
    if (g_voice_file_handle < 0) return;
    // A clip with a hole is no clip: the failure is kept for MakeWaveFile,
    // and logged once, not once per read.
    if (!writeAll(g_voice_file_handle, bytes, size) && !rawWriteFailed_) {
      log(LogLevel::Error, "voice data write error:%s", std::strerror(errno));
      rawWriteFailed_ = true;
    }
  }
  const int received = s.g_voice_received_size.fetch_add(static_cast<int>(size)) + static_cast<int>(size);
  if (s.g_voice_ack_mode.load() == 1) {
    int unacked = s.g_voice_unacked_bytes.fetch_add(static_cast<int>(size)) + static_cast<int>(size);
    log(LogLevel::Debug, "%08d/%08d : %08d", received, s.g_voice_expected_size.load(), unacked);
    while (unacked >= kAckChunk) {
      unacked = s.g_voice_unacked_bytes.fetch_sub(kAckChunk) - kAckChunk;
      c_.writeString(cmd::kVoiceAck);
    }
  } else {
    log(LogLevel::Debug, "%08d/%08d", received, s.g_voice_expected_size.load());
  }
  s.g_voice_idle_ticks.store(0);
}

bool VoiceDownload::sendWaitLevel() {
  SharedState& s = c_.state();
  s.g_receive_data_type_is_voice_record.store(eSERIAL_RX_RESPONSE);
  s.g_serial_port_status.store(TRY_RX_VOICE_WAIT);
  if (c_.writeString(cmd::cdcWait(SharedState::g_cdcwait_table[s.g_cdcwait_index.load()]))) return true;
  c_.messageBox("Benthovox power is off");
  s.g_auto_index_update.store(0);
  return false;
}

void VoiceDownload::endedUnsaved() { c_.notifyDownloadEnded({DownloadOutcome::Voice, false, {}}); }

void VoiceDownload::giveUp(const char* messageKey) {
  c_.state().g_voice_retry_count.store(0);
  c_.messageBox(localized(messageKey));
  CloseVoiceBinary();
  endedUnsaved();
  c_.reEnableControls();
}

void VoiceDownload::timer1Call() {
  SharedState& s = c_.state();
  if (s.g_receive_data_type_is_voice_record.load() != eSERIAL_RX_VOICE_DATA) return;
  const int received = s.g_voice_received_size.load();
  const int expected = s.g_voice_expected_size.load();
  const double percent = expected != 0 ? static_cast<double>(received) / expected * 100.0 : 0.0;
  c_.setProgress(static_cast<double>(static_cast<int>(percent)));

  if (received == expected) {
    c_.stopTimer1();
    MakeWaveFile();
    if (s.g_voice_retry_count.load() == 0 && s.g_cdcwait_index.load() >= 1) {
      s.g_cdcwait_index.fetch_sub(1);
      sendWaitLevel();
      return;
    }
    s.g_voice_retry_count.store(0);
    c_.reEnableControls();
    return;
  }

  const int old = s.g_voice_idle_ticks.fetch_add(1);
  if (old < kStallTicks) return;
  c_.stopTimer1();
  const int missing = expected - received;
  if (missing > kMaxRetriedShortfall) {
    giveUp("recive_fail");
    return;
  }
  CloseVoiceBinary();
  if (s.g_voice_retry_count.load() > 1) {
    giveUp("retry_recive_fail");
    return;
  }
  s.g_voice_retry_count.fetch_add(1);
  if (s.g_cdcwait_index.load() < 3) s.g_cdcwait_index.fetch_add(1);
  // No retry can follow a wait level that never went out.
  if (!sendWaitLevel()) endedUnsaved();
}

void VoiceDownload::CloseVoiceBinary() {
  {
    std::lock_guard lock(fileMutex_);
    if (g_voice_file_handle >= 0) {
      ::close(g_voice_file_handle);
      g_voice_file_handle = -1;
    }
  }
  c_.state().g_voice_transfer_active.store(0);
}

bool VoiceDownload::MakeWaveFile() {
  CloseVoiceBinary();
  bool rawComplete = true;
  {
    std::lock_guard lock(fileMutex_);
    rawComplete = !rawWriteFailed_;
  }
  // The count was reached but the raw file missed some of it (a full disk):
  // converting it would label a damaged clip as saved.
  const bool saved = rawComplete && Bin2wav8k(c_.state().paths().g_tempVoiceDataPath, g_saveWaveFilename);
  if (!rawComplete) log(LogLevel::Warning, "MakeWaveFile:%s is incomplete.", c_.state().paths().g_tempVoiceDataPath.c_str());
  // A WAV that could not be written is a failure, not a completed download:
  // the raw file stays on disk and the user is told.
  const std::string message =
      localized(saved ? "download_complete" : "save_fail") + lastPathComponent(g_saveWaveFilename);
  c_.messageBox(message);
  c_.notifyDownloadEnded({DownloadOutcome::Voice, saved, saved ? g_saveWaveFilename : std::string()});
  return saved;
}

void VoiceDownload::cdcwaitReply(std::string_view text) {
  if (text.find("cdcwait") == std::string_view::npos) return;
  const auto fields = splitAtBlanks(text);
  if (fields.size() < 3 || fields[0] != "cdcwait" || fields[1] != "=") return;
  const int number = leadingDigits(fields[2], 100000);
  SharedState& s = c_.state();
  const int sent = SharedState::g_cdcwait_table[s.g_cdcwait_index.load()];
  if (number == sent && s.g_voice_retry_count.load() > 0) {
    s.g_serial_port_status.store(TX_VOICE_DOWNLOAD);
    return;
  }
  s.g_serial_port_status.store(CONNECTED_IDLE);
  // A retry that the instrument did not confirm ends the download unsaved.
  if (s.g_voice_retry_count.load() > 0) endedUnsaved();
  c_.reEnableControls();
}

}  // namespace bx
