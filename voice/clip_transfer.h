#pragma once
// One voice clip from the instrument into the staging file of its WAV: room
// for the header, then the clip, written to disk while it arrives (on the
// receive thread, which also acknowledges it), so that the finish only
// writes the header and renames the file. The 0.1 s watchdog reads the
// counters; a stall close to the end is retried after the instrument's wait
// level is raised. The link engine drives it and decides what the protocol
// does next; this object holds the file, the counters and the retries.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "voice/staging_file.h"
#include "voice/voice_index_entry.h"
#include "voice/wav_writer.h"

namespace bx {

struct ClipRequest {
  int position = -1;      // the entry's place in the index reply (1 for the first recording)
  std::string entry;
  VoiceRing ring;
  std::string wavPath;
  std::string stagingPath;
  bool acknowledged = false;  // the instrument waits for "vx" every 2040 bytes
};

class ClipTransfer {
 public:
  // Writes one command; called on the receive thread for acknowledgements.
  using Send = std::function<bool(std::string_view)>;

  static constexpr int kAckChunk = 2040;
  // The largest shortfall that is worth a retry: less than one unacknowledged
  // chunk can be lost in flight.
  static constexpr int kMaxRetriedShortfall = 2047;
  static constexpr int kStallTicks = 50;
  static constexpr int kWaitLevels[4] = {0, 5, 8, 15};
  static constexpr int kMaxRetries = 2;

  ClipTransfer(Send send, PostTask post);
  ~ClipTransfer();
  ClipTransfer(const ClipTransfer&) = delete;
  ClipTransfer& operator=(const ClipTransfer&) = delete;

  struct Started {
    enum Kind { Sent, Busy, Unavailable, SendFailed } kind;
    int osError = 0;  // for Unavailable
  };
  // Opens (or keeps, on a retry) the staging file and asks for the clip.
  Started start(const ClipRequest& request);
  // A transfer is receiving (from the request to its end or stall).
  bool active() const { return active_; }
  // The staging file is becoming the last clip's WAV.
  bool finishing() const { return finishing_; }
  const std::string& wavPath() const { return request_.wavPath; }

  // Receive thread: the clip's bytes.
  void receive(const uint8_t* bytes, size_t size);

  struct Watch {
    enum Kind { Running, Complete, Stalled } kind = Running;
    double percent = 0;
    int64_t missing = 0;  // for Stalled: bytes short of the clip (negative past it)
  };
  // The 0.1 s watchdog.
  Watch watch();
  // No more bytes can come: the next watch calls it a stall.
  void stallNow() { idleTicks_.store(1 << 20); }

  // Stops taking bytes. A stall that is retried keeps the staging file and
  // its lock, so that no other program takes it between the attempts.
  void CloseVoiceBinary(bool keepForRetry = false);
  // Gives the staging file up (the clip ended without a WAV).
  void closeStaging();
  // Finishes the WAV off the main thread; done gets whether it was saved and
  // the message for the user, on the main thread.
  void MakeWaveFile(std::function<void(bool saved, std::string message)> done);

  // Bytes of the clip in flight counted so far, and its size (any thread).
  int64_t bytesReceived() const { return received_.load(); }
  int64_t bytesExpected() const { return expected_.load(); }
  // Watchdog ticks since the last bytes came.
  int idleTicks() const { return idleTicks_.load(); }

  // The retries of the clip in flight and the instrument's wait level.
  int retries() const { return retries_; }
  int waitLevel() const { return kWaitLevels[waitLevelIndex_]; }
  int waitLevelIndex() const { return waitLevelIndex_; }
  // The wait level a run left the instrument at (tests start from one).
  void setWaitLevelIndex(int index) { waitLevelIndex_ = index < 0 ? 0 : index > 3 ? 3 : index; }
  void setRetries(int retries) { retries_ = retries < 0 ? 0 : retries > kMaxRetries ? kMaxRetries : retries; }
  // A retry begins: its number (1 or 2); the wait level goes one up.
  int beginRetry();
  // A clip saved at a raised wait level lowers it by one; false when at 0.
  bool lowerWaitLevel();
  // The clip ended: the next one has all its retries.
  void clipEnded() { retries_ = 0; }

  // The level a "cdcwait = N" reply confirms; nullopt for another reply.
  static std::optional<int> waitLevelReplied(std::string_view text);

 private:
  void appendToStaging(const uint8_t* bytes, size_t size);
  void stagingWriteFailed(int fd, int error);

  Send send_;
  ClipRequest request_;
  bool active_ = false;     // main thread
  bool finishing_ = false;  // main thread: a WAV is being finished
  int retries_ = 0;         // main thread
  int waitLevelIndex_ = 0;  // main thread
  // Shared with the receive thread.
  std::atomic<bool> acknowledged_{false};
  std::atomic<int64_t> expected_{0};
  // Every byte the instrument sends counts, even past the clip's size: 64
  // bits cannot overflow however long a device keeps streaming.
  std::atomic<int64_t> received_{0};
  std::atomic<int> unacked_{0};
  std::atomic<int> idleTicks_{0};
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
