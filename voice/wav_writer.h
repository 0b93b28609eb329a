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
#include <string>

namespace bx {

inline constexpr size_t kWaveHeaderSize = 44;

// Turns the staging file at stagingPath into the WAV at wavPath. True when
// the WAV is in place; the staging file is then gone (it became the WAV).
// False on any failure: the staging file stays as it was (it holds the whole
// clip), an earlier WAV of the same name is untouched, and reason (when
// given) holds the operating system's reason, e.g. "ENOSPC (No space left
// on device)", or "" when there is none.
bool Bin2wav8k(const std::string& stagingPath, const std::string& wavPath, std::string* reason = nullptr);

}  // namespace bx
