// The engine's voice side: the index reply and the list made from it, and
// one clip at a time, watched every 0.1 s, retried at a raised wait level
// when it stalls close to its end.
#include "platform/localized.h"
#include "platform/log.h"
#include "platform/os_error.h"
#include "platform/path.h"
#include "platform/save_failure.h"
#include "protocol/commands.h"
#include "session/link_engine.h"

namespace bx {
// ---- the voice index ----------------------------------------------------------

void LinkEngine::voiceIndexReceived(const std::string& bytes) {
  const VoiceIndexReading reading = readVoiceIndexReply(bytes, ring_);
  voiceIndex_ = reading.elements;
  // Bytes that are no text leave the list and the load as they are: the
  // reply watchdog gives the load up.
  if (!reading.text) return;
  ring_ = reading.ring;
  if (voiceIndex_) rebuildVoiceList();
  if (autoIndexUpdate_) enter(TX_LOG_HISTORY);
}

void LinkEngine::rebuildVoiceList() {
  listener_.UpdateVoiceIndex(voiceIndexRows(voiceIndex_, ring_, searchDate_, paths_.set ? paths_.voiceFolder : ""));
}

// ---- one clip --------------------------------------------------------------------

void LinkEngine::DownloadVoiceData(int position, const std::string& rowText, int row) {
  // The staging file is still becoming the last clip's WAV: a download now
  // would write into that WAV. The controls come back once it is in place.
  if (clip_.finishing()) return;
  log(LogLevel::Info, "DownloadVoiceData:sel:%s,%lu", rowText.c_str(), static_cast<unsigned long>(row));
  clipPosition_ = position;
  clipRowText_ = rowText;
  clipRow_ = row;

  progress_.shown = true;
  const int retry = clip_.retries();
  progress_.status = retry > 0 ? localizedWith("voice_retry_status", std::to_string(retry)) : std::string();
  expect(eSERIAL_RX_VOICE_DATA);
  if (clip_.active()) return;

  if (position < 0) {
    log(LogLevel::Warning, "_comboBox_voice_index count different..index=%ld", static_cast<long>(row));
    return;
  }
  ClipRequest request;
  request.position = position;
  request.ring = ring_;
  request.stagingPath = paths_.stagingFile;
  request.acknowledged = voiceAckMode_;
  std::optional<std::string> wavName;
  if (voiceIndex_ && static_cast<size_t>(position) < voiceIndex_->size()) {
    request.entry = (*voiceIndex_)[static_cast<size_t>(position)];
    wavName = GetVoiceWaveFilename(paths_.voiceFolder, request.entry, ring_);
  }
  if (!wavName) {
    enter(SERIAL_DISCONNECTED);
    Reconnect();
    log(LogLevel::Error, "g_saveWaveFilename nil!");
    clipEndedUnsaved();
    return;
  }
  request.wavPath = *wavName;

  const ClipTransfer::Started started = clip_.start(request);
  switch (started.kind) {
    case ClipTransfer::Started::Sent:
      timer1Start();
      return;
    case ClipTransfer::Started::Busy:
      log(LogLevel::Warning, "DownloadVoiceData: the staging file is held by another program");
      expect(eSERIAL_RX_RESPONSE);
      giveUp("staging_busy");
      return;
    case ClipTransfer::Started::Unavailable: {
      const std::string& path = request.stagingPath;
      const std::string reason = osErrorText(started.osError);
      log(LogLevel::Error, "DownloadVoiceData Filename=%s filehandle is nil.", path.c_str());
      log(LogLevel::Error, "DownloadVoiceData Filename=%s open error: %s", path.c_str(), reason.c_str());
      enter(SERIAL_DISCONNECTED);
      Reconnect();
      const std::string text = saveFailureMessage(reason, FolderOf(path)) + SplitPath(path).name;
      message(text);
      clipEndedUnsaved(text);
      return;
    }
    case ClipTransfer::Started::SendFailed:
      autoIndexUpdate_ = false;
      powerOff();
      return;
  }
}

void LinkEngine::retryClip() { DownloadVoiceData(clipPosition_, clipRowText_, clipRow_); }

void LinkEngine::timer1Start() {
  log(LogLevel::Debug, "timer1Start");
  if (timer1_) loop_.stopTimer(timer1_);
  timer1_ = loop_.startTimer(100, [this] {
    timer1Call();
    listener_.eventHandled();
  });
}

void LinkEngine::stopTimer1() {
  if (timer1_) loop_.stopTimer(timer1_);
  timer1_ = 0;
}

void LinkEngine::timer1Call() {
  if (expected_.type() != eSERIAL_RX_VOICE_DATA) return;
  const ClipTransfer::Watch watch = clip_.watch();
  progress_.percent = watch.percent;
  if (watch.kind == ClipTransfer::Watch::Complete) {
    stopTimer1();
    clipComplete();
    return;
  }
  if (watch.kind == ClipTransfer::Watch::Running) return;
  stopTimer1();
  if (watch.missing > ClipTransfer::kMaxRetriedShortfall) {
    giveUp("recive_fail");
    return;
  }
  clip_.CloseVoiceBinary(/*keepForRetry=*/true);
  if (clip_.retries() >= ClipTransfer::kMaxRetries) {
    giveUp("retry_recive_fail");
    return;
  }
  const int retry = clip_.beginRetry();
  // The wait for the instrument's answer and the new start take a while:
  // the user sees why the bar went back.
  progress_.status = localizedWith("voice_retry_status", std::to_string(retry));
  // No retry can follow a wait level that never went out.
  if (!sendWaitLevel()) powerOff();
}

// The controls come back once the WAV is in place: a download started
// before would reuse the staging file that is still being finished.
void LinkEngine::clipComplete() {
  clip_.MakeWaveFile([this](bool saved, std::string text) {
    progress_.status.clear();
    message(text);
    listener_.downloadEnded(
        {Outcome::Voice, saved, saved ? clip_.wavPath() : std::string(), saved ? std::string() : text});
    if (clip_.retries() == 0 && clip_.lowerWaitLevel()) {
      // The clip is saved already: only the message says the step failed.
      if (!sendWaitLevel()) message(kPowerOff);
      return;
    }
    clip_.clipEnded();
  });
}

bool LinkEngine::sendWaitLevel() {
  expect(eSERIAL_RX_RESPONSE);
  enter(TRY_RX_VOICE_WAIT);
  if (send(cmd::cdcWait(clip_.waitLevel()))) return true;
  autoIndexUpdate_ = false;
  return false;
}

void LinkEngine::cdcwaitReply(std::string_view text) {
  const std::optional<int> level = ClipTransfer::waitLevelReplied(text);
  if (!level) return;
  if (*level == clip_.waitLevel() && clip_.retries() > 0) {
    enter(TX_VOICE_DOWNLOAD);
    return;
  }
  enter(CONNECTED_IDLE);
  // A retry that the instrument did not confirm ends the download unsaved.
  if (clip_.retries() > 0) clipEndedUnsaved();
}

void LinkEngine::powerOff() {
  message(kPowerOff);
  clipEndedUnsaved(kPowerOff);
}

void LinkEngine::clipEndedUnsaved(std::string reason) {
  clip_.closeStaging();
  // The retries belong to the clip that ended: the next one has them all.
  clip_.clipEnded();
  progress_.status.clear();
  listener_.downloadEnded({Outcome::Voice, false, {}, std::move(reason)});
}

void LinkEngine::giveUp(const char* messageKey) {
  clip_.clipEnded();
  const std::string text = localized(messageKey);
  message(text);
  clip_.CloseVoiceBinary();
  clipEndedUnsaved(text);
}

}  // namespace bx
