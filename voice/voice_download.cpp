#include "voice/voice_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/localized.h"
#include "platform/log.h"
#include "platform/os_error.h"
#include "platform/path.h"
#include "platform/save_failure.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "platform/write_back.h"
#include "protocol/commands.h"
#include "protocol/identification.h"
#include "protocol/link_session.h"
#include "voice/voice_index_entry.h"
#include "voice/wav_writer.h"

namespace bx {
namespace {

constexpr int kAckChunk = 2040;
constexpr const char* kPowerOff = "Benthovox power is off";
// The largest shortfall that is worth a retry: less than one unacknowledged
// chunk can be lost in flight.
constexpr int kMaxRetriedShortfall = 2047;
constexpr int kStallTicks = 50;

bool pwriteAll(int fd, const uint8_t* bytes, size_t size, uint64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

VoiceDownload::VoiceDownload(LinkSession& session)
    : c_(session), finisher_([&session](std::function<void()> task) { session.post(std::move(task)); }) {}

VoiceDownload::~VoiceDownload() = default;

void VoiceDownload::action_button_download_voice() {
  if (c_.state().g_serial_port_status.load() != CONNECTED_IDLE) return;
  // Pressed before the reply to a closing "#detail" is in, the clip would
  // have that reply in front of its bytes and overshoot its count.
  if (!c_.linkQuietFor(WaitingAction::DownloadVoice, [this] { action_button_download_voice(); })) return;
  if (!c_.CreateFolder()) return;
  DownloadVoiceData();
}

void VoiceDownload::DownloadVoiceData() {
  // The staging file is still becoming the last clip's WAV: a download now
  // would write into that WAV. The controls come back once it is in place.
  if (finishing_) return;
  SharedState& s = c_.state();
  const int count = c_.rowCount(TableId::Voice);
  const int row = c_.selectedRow(TableId::Voice);
  if (count == 0 || row < 0 || row >= count) return;
  const std::string rowText = c_.rowText(TableId::Voice, row);
  log(LogLevel::Info, "DownloadVoiceData:sel:%s,%lu", rowText.c_str(), static_cast<unsigned long>(row));

  c_.showProgress(true);
  const int retry = s.g_voice_retry_count.load();
  c_.setProgressStatus(retry > 0 ? localizedWith("voice_retry_status", std::to_string(retry)) : std::string());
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
    c_.Reconnect();
    log(LogLevel::Error, "g_saveWaveFilename nil!");
    endedUnsaved();
    return;
  }
  g_saveWaveFilename = *wavName;
  s.g_voice_expected_size.store(GetVoiceDataSize(entry, ring));

  // A retry keeps the staging file it holds; either way the file is
  // emptied before the first byte.
  const std::string& raw = paths.g_tempVoiceDataPath;
  {
    std::unique_lock lock(fileMutex_);
    const StagingFile::Opened opened = staging_.open(raw);
    if (opened.kind != StagingFile::Opened::Yes) {
      lock.unlock();
      if (opened.kind == StagingFile::Opened::Busy) {
        stagingBusy();
      } else {
        stagingUnavailable(raw, opened.osError);
      }
      return;
    }
    receiving_ = true;
    clipBytesExpected_ = static_cast<uint64_t>(std::max(0, s.g_voice_expected_size.load()));
    clipBytesKept_ = 0;
    writtenBackUpTo_ = 0;
    rawWriteError_ = 0;
  }
  s.g_voice_received_size.store(0);
  s.g_voice_transfer_active.store(1);
  s.g_voice_idle_ticks.store(0);

  const auto recording = static_cast<unsigned long>(position - 1);
  const bool acknowledged = s.g_voice_ack_mode.load() == 1;
  if (acknowledged) s.g_voice_unacked_bytes.store(0);
  if (!c_.writeString(cmd::voiceData(acknowledged, recording))) {
    s.g_auto_index_update.store(0);
    CloseVoiceBinary();
    powerOff();
    return;
  }
  c_.timer1Start();
}

void VoiceDownload::stagingUnavailable(const std::string& path, int error) {
  SharedState& s = c_.state();
  const std::string reason = osErrorText(error);
  log(LogLevel::Error, "DownloadVoiceData Filename=%s filehandle is nil.", path.c_str());
  log(LogLevel::Error, "DownloadVoiceData Filename=%s open error: %s", path.c_str(), reason.c_str());
  s.g_serial_port_status.store(SERIAL_DISCONNECTED);
  c_.Reconnect();
  const std::string text = saveFailureMessage(reason, FolderOf(path)) + SplitPath(path).name;
  c_.messageBox(text);
  endedUnsaved(text);
}

void VoiceDownload::stagingBusy() {
  log(LogLevel::Warning, "DownloadVoiceData: the staging file is held by another program");
  c_.state().g_receive_data_type_is_voice_record.store(eSERIAL_RX_RESPONSE);
  giveUp("staging_busy");
}

// The clip can no longer come whole: what it holds is useless and takes
// the last free space, which the next download (a 4 KB dive) needs. It is
// emptied now and removed when the transfer ends.
void VoiceDownload::stagingWriteFailed(int fd, int error) {
  rawWriteError_ = error;
  log(LogLevel::Error, "voice data write error:%s", osErrorText(error).c_str());
  if (::ftruncate(fd, 0) != 0) {
    log(LogLevel::Error, "file:%s removeError:%s", c_.state().paths().g_tempVoiceDataPath.c_str(),
        osErrorText(errno).c_str());
  }
}

void VoiceDownload::appendToStaging(const uint8_t* bytes, size_t size) {
  const int fd = staging_.fd();
  // The staging file holds the clip and nothing past it: bytes beyond its
  // size are counted (an overshoot, which the watchdog handles), not kept,
  // so a device that never stops cannot fill the disk.
  const uint64_t limit = clipBytesExpected_;
  const uint64_t room = limit > clipBytesKept_ ? limit - clipBytesKept_ : 0;
  const size_t kept = size < room ? size : static_cast<size_t>(room);
  // A clip with a hole is no clip: the first failure is kept for
  // MakeWaveFile, and logged once, not once per read.
  if (kept > 0 && rawWriteError_ == 0 && !pwriteAll(fd, bytes, kept, kWaveHeaderSize + clipBytesKept_)) {
    stagingWriteFailed(fd, errno);
  }
  clipBytesKept_ += kept;
  const bool complete = clipBytesKept_ >= clipBytesExpected_;
  if (clipBytesKept_ - writtenBackUpTo_ >= kClipWriteBackWindow || (complete && clipBytesKept_ > writtenBackUpTo_)) {
    startWriteBack(fd, kWaveHeaderSize + writtenBackUpTo_, clipBytesKept_ - writtenBackUpTo_);
    writtenBackUpTo_ = clipBytesKept_;
  }
}

void VoiceDownload::dataReceived(const uint8_t* bytes, size_t size) {
  SharedState& s = c_.state();
  {
    std::lock_guard lock(fileMutex_);
    if (!receiving_) return;
    appendToStaging(bytes, size);
  }
  const auto n = static_cast<int64_t>(size);
  const long long received = s.g_voice_received_size.fetch_add(n) + n;
  if (s.g_voice_ack_mode.load() == 1) {
    int unacked = s.g_voice_unacked_bytes.fetch_add(static_cast<int>(size)) + static_cast<int>(size);
    log(LogLevel::Debug, "%08lld/%08d : %08d", received, s.g_voice_expected_size.load(), unacked);
    while (unacked >= kAckChunk) {
      unacked = s.g_voice_unacked_bytes.fetch_sub(kAckChunk) - kAckChunk;
      c_.writeString(cmd::kVoiceAck);
    }
  } else {
    log(LogLevel::Debug, "%08lld/%08d", received, s.g_voice_expected_size.load());
  }
  s.g_voice_idle_ticks.store(0);
}

bool VoiceDownload::sendWaitLevel() {
  SharedState& s = c_.state();
  s.g_receive_data_type_is_voice_record.store(eSERIAL_RX_RESPONSE);
  s.g_serial_port_status.store(TRY_RX_VOICE_WAIT);
  if (c_.writeString(cmd::cdcWait(SharedState::g_cdcwait_table[s.g_cdcwait_index.load()]))) return true;
  s.g_auto_index_update.store(0);
  return false;
}

void VoiceDownload::powerOff() {
  c_.messageBox(kPowerOff);
  endedUnsaved(kPowerOff);
}

void VoiceDownload::endedUnsaved(std::string reason) {
  // Also called on the receive thread (an unconfirmed retry).
  {
    std::lock_guard lock(fileMutex_);
    staging_.close();
  }
  // The retries belong to the clip that ended: the next one has them all.
  c_.state().g_voice_retry_count.store(0);
  LinkSession* session = &c_;
  c_.onMain([session] { session->setProgressStatus({}); });
  c_.notifyDownloadEnded({DownloadOutcome::Voice, false, {}, std::move(reason)});
}

void VoiceDownload::giveUp(const char* messageKey) {
  c_.state().g_voice_retry_count.store(0);
  const std::string text = localized(messageKey);
  c_.messageBox(text);
  CloseVoiceBinary();
  endedUnsaved(text);
  c_.linkChanged();
}

void VoiceDownload::timer1Call() {
  SharedState& s = c_.state();
  if (s.g_receive_data_type_is_voice_record.load() != eSERIAL_RX_VOICE_DATA) return;
  const int64_t received = s.g_voice_received_size.load();
  const int64_t expected = s.g_voice_expected_size.load();
  const double percent = expected != 0 ? static_cast<double>(received) / expected * 100.0 : 0.0;
  c_.setProgress(static_cast<double>(static_cast<int>(percent)));

  if (received == expected) {
    c_.stopTimer1();
    // The controls come back once the WAV is in place: a download started
    // before would reuse the staging file that is still being finished.
    MakeWaveFile([this](bool) {
      SharedState& state = c_.state();
      if (state.g_voice_retry_count.load() == 0 && state.g_cdcwait_index.load() >= 1) {
        state.g_cdcwait_index.fetch_sub(1);
        // The clip is saved already: only the message says the step failed.
        if (!sendWaitLevel()) c_.messageBox(kPowerOff);
        return;
      }
      state.g_voice_retry_count.store(0);
      c_.linkChanged();
    });
    return;
  }

  // Past the clip by more than one acknowledgement window the stream is an
  // overshoot, handled as a stall at once: a device that never pauses would
  // otherwise never be retried or given up on.
  const bool overshoot = received > expected + kAckChunk;
  if (overshoot) {
    log(LogLevel::Warning, "voice data overshoot: %lld bytes of %lld", static_cast<long long>(received),
        static_cast<long long>(expected));
  } else if (s.g_voice_idle_ticks.fetch_add(1) < kStallTicks) {
    return;
  }
  c_.stopTimer1();
  const int64_t missing = expected - received;
  if (missing > kMaxRetriedShortfall) {
    giveUp("recive_fail");
    return;
  }
  CloseVoiceBinary(/*keepForRetry=*/true);
  if (s.g_voice_retry_count.load() > 1) {
    giveUp("retry_recive_fail");
    return;
  }
  const int retry = s.g_voice_retry_count.fetch_add(1) + 1;
  if (s.g_cdcwait_index.load() < 3) s.g_cdcwait_index.fetch_add(1);
  // The wait for the instrument's answer and the new start take a while:
  // the user sees why the bar went back.
  c_.setProgressStatus(localizedWith("voice_retry_status", std::to_string(retry)));
  // No retry can follow a wait level that never went out.
  if (!sendWaitLevel()) powerOff();
}

void VoiceDownload::CloseVoiceBinary(bool keepForRetry) {
  {
    std::lock_guard lock(fileMutex_);
    receiving_ = false;
    if (keepForRetry) {
      staging_.waitEmptied();  // a clip that ends before its first byte must find the file empty
    } else {
      staging_.close();
    }
  }
  c_.state().g_voice_transfer_active.store(0);
}

void VoiceDownload::MakeWaveFile(std::function<void(bool saved)> then) {
  // The lock stays on until the staging file has become the WAV: another
  // program that took it at once would empty the clip under the rename.
  CloseVoiceBinary(/*keepForRetry=*/true);
  int writeError = 0;
  {
    std::lock_guard lock(fileMutex_);
    writeError = rawWriteError_;
  }
  const std::string& staging = c_.state().paths().g_tempVoiceDataPath;
  // A WAV that could not be written is a failure, not a completed download:
  // the staging file stays on disk, whole, and the user is told why and
  // where it is.
  auto ended = [this, wav = g_saveWaveFilename, staging, writeError, then = std::move(then)](
                   bool saved, const std::string& reason) {
    finishing_ = false;
    {
      std::lock_guard lock(fileMutex_);
      staging_.close();
    }
    const std::string folder = FolderOf(writeError != 0 ? staging : wav);
    const std::string text = saved           ? localized("download_complete")
                             : reason.empty() ? localized("save_fail")
                                              : saveFailureMessage(reason, folder);
    // Built in steps: GCC 12 warns of a false overlap in "literal" + string.
    std::string message = text;
    message += SplitPath(wav).name;
    if (!saved && writeError == 0 && ::access(staging.c_str(), F_OK) == 0) {
      message += '\n';
      message += clipKeptMessage(staging);
    }
    c_.setProgressStatus({});
    c_.messageBox(message);
    c_.notifyDownloadEnded(
        {DownloadOutcome::Voice, saved, saved ? wav : std::string(), saved ? std::string() : message});
    if (then) then(saved);
  };
  if (writeError != 0) {
    // The count was reached but the staging file missed some of it (a full
    // disk): finishing it would label a damaged clip as saved.
    log(LogLevel::Warning, "MakeWaveFile:%s is incomplete.", staging.c_str());
    removeIncompleteStaging(staging);
    ended(false, osErrorText(writeError));
    return;
  }
  // The finish waits for the disk (fsync, rename): never on this thread.
  finishing_ = true;
  finisher_.finish(staging, g_saveWaveFilename, std::move(ended));
}

void VoiceDownload::removeIncompleteStaging(const std::string& staging) {
  if (::unlink(staging.c_str()) != 0 && errno != ENOENT) {
    log(LogLevel::Error, "file:%s removeError:%s", staging.c_str(), osErrorText(errno).c_str());
  }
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
  c_.linkChanged();
}

}  // namespace bx
