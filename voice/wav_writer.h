#pragma once
// Finishes a received clip as an 8000 Hz, 16-bit, mono WAV file: the 44-byte
// RIFF/WAVE header, then the clip's bytes unchanged.
//
// The clip is received straight into the WAV's staging file: kWaveHeaderSize
// bytes of room for the header, then the clip. Finishing it copies nothing:
// the header is written into that room, the file is synced and renamed over
// the final name, and the folder is synced, so the WAV is in place durably
// in a few milliseconds whatever the clip's size (up to the instrument's
// whole voice memory, about 255 MB).
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/disk_jobs.h"

namespace bx {

inline constexpr size_t kWaveHeaderSize = 44;

// The receive path starts the staging file's write-back after every this
// many clip bytes (and at the last byte), so that the finish's fsync meets
// at most this much that is not already on its way to disk. 1 MiB is under
// a second of the link at full speed, 50 ms of a slow 20 MB/s disk, and
// still one large sequential request per start: smaller windows would only
// add calls, larger ones lengthen the wait for the WAV (8 MiB cost 80 to
// 400 ms on a slow or busy disk).
inline constexpr size_t kClipWriteBackWindow = 1024 * 1024;

// Turns the staging file at stagingPath into the WAV at wavPath. True when
// the WAV is in place; the staging file is then gone (it became the WAV).
// False on any failure: the staging file stays as it was (it holds the whole
// clip), an earlier WAV of the same name is untouched, and reason (when
// given) holds the operating system's reason, e.g. "ENOSPC (No space left
// on device)", or "" when there is none.
bool Bin2wav8k(const std::string& stagingPath, const std::string& wavPath, std::string* reason = nullptr);

// Bin2wav8k on the disk thread (see platform/disk_jobs.h), so that its
// fsyncs and its rename never wait for the disk on the caller's (the
// window's) thread. Each finish's done gets what Bin2wav8k returned and its
// reason, and runs where post puts it (the main loop's post). A finisher
// that is destroyed stops its results (the files are still finished).
using FinishDone = std::function<void(bool saved, const std::string& reason)>;

class WavFinisher {
 public:
  explicit WavFinisher(PostTask post);

  void finish(std::string stagingPath, std::string wavPath, FinishDone done);

 private:
  DiskJobs jobs_;
};

}  // namespace bx
