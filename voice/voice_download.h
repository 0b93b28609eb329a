#pragma once
// Download of the selected voice clip into the raw voice file, watched by a
// 0.1 s timer that moves the progress bar, finishes a complete clip and
// retries a stalled one after raising the instrument's wait level. The raw
// voice file is the staging file of the clip's WAV: room for the header,
// then the clip, written to disk while it arrives, so that the finish only
// writes the header and renames the file.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "voice/staging_file.h"
#include "voice/wav_writer.h"

namespace bx {

class LinkSession;

class VoiceDownload {
 public:
  explicit VoiceDownload(LinkSession& session);
  ~VoiceDownload();

  void action_button_download_voice();  // main thread
  void DownloadVoiceData();             // main thread
  void timer1Call();                    // main thread, every 0.1 s
  // A stall that is retried keeps the staging file and its lock, so that no
  // other program takes it between the attempts.
  void CloseVoiceBinary(bool keepForRetry = false);
  // Converts the raw file off the main thread and, back on the main thread,
  // releases it, tells the user, then calls then (whether the WAV was saved).
  void MakeWaveFile(std::function<void(bool saved)> then = {});

  // Receive thread.
  void dataReceived(const uint8_t* bytes, size_t size);
  void cdcwaitReply(std::string_view text);

  const std::string& saveWaveFilename() const { return g_saveWaveFilename; }

 private:
  // Tells the front end that this download is over without a file.
  void endedUnsaved(std::string reason = {});
  // A stall that is not retried: the message, the raw file closed, the
  // controls back on.
  void giveUp(const char* messageKey);
  // The wait level could not be asked for: told, and the clip ends.
  void powerOff();
  // Asks for the wait level at g_cdcwait_index; false when the write failed.
  bool sendWaitLevel();
  // Receive thread, fileMutex_ held: the bytes go into the staging file.
  void appendToStaging(const uint8_t* bytes, size_t size);
  void stagingWriteFailed(int fd, int error);
  void removeIncompleteStaging(const std::string& staging);
  // The staging file could not be opened: the user is told why.
  void stagingUnavailable(const std::string& path, int error);
  // Another program holds the staging file: nothing is sent or saved.
  void stagingBusy();

  LinkSession& c_;
  std::string g_saveWaveFilename;
  bool finishing_ = false;  // main thread: a WAV is being finished
  // The staging file: written by the receive thread, opened and closed on
  // the main thread. Everything below is guarded by fileMutex_.
  std::mutex fileMutex_;
  StagingFile staging_;
  bool receiving_ = false;  // bytes go into staging_ (not between retries)
  uint64_t clipBytesExpected_ = 0;
  uint64_t clipBytesKept_ = 0;     // bytes of the clip in the staging file
  uint64_t writtenBackUpTo_ = 0;   // clip bytes whose write-back has started
  int rawWriteError_ = 0;          // errno of the write that lost bytes; 0: none
  // Last: gone first, so that no finish reports to the members above.
  WavFinisher finisher_;
};

}  // namespace bx
