#pragma once
// Download of the selected voice clip into the raw voice file, watched by a
// 0.1 s timer that moves the progress bar, finishes a complete clip and
// retries a stalled one after raising the instrument's wait level. The raw
// voice file is the staging file of the clip's WAV: room for the header,
// then the clip, written to disk while it arrives, so that the finish only
// writes the header and renames the file.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace bx {

class LinkSession;

class VoiceDownload {
 public:
  explicit VoiceDownload(LinkSession& session) : c_(session) {}
  ~VoiceDownload();

  void action_button_download_voice();  // main thread
  void DownloadVoiceData();             // main thread
  void timer1Call();                    // main thread, every 0.1 s
  void CloseVoiceBinary();
  // Closes the raw file, converts it and tells the user. True when the WAV
  // was saved.
  bool MakeWaveFile();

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
  // The staging file could not be opened: the user is told why.
  void stagingUnavailable(const std::string& path, int error);

  LinkSession& c_;
  std::string g_saveWaveFilename;
  // The staging file: written by the receive thread, opened and closed on
  // the main thread. Everything below is guarded by fileMutex_.
  std::mutex fileMutex_;
  UniqueFd stagingFile_;
  std::string stagingPath_;
  bool truncatePending_ = false;  // emptied before the first byte of a transfer
  uint64_t clipBytesExpected_ = 0;
  uint64_t clipBytesKept_ = 0;     // bytes of the clip in the staging file
  uint64_t writtenBackUpTo_ = 0;   // clip bytes whose write-back has started
  int rawWriteError_ = 0;          // errno of the write that lost bytes; 0: none
};

}  // namespace bx
