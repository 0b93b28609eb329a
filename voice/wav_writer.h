#pragma once
// Turns the raw voice file of a finished transfer into an 8000 Hz, 16-bit,
// mono WAV file: the 44-byte RIFF/WAVE header, then the raw bytes unchanged.
#include <cstddef>
#include <string>

namespace bx {

inline constexpr size_t kWaveHeaderSize = 44;

// Writes wavPath from rawPath and removes rawPath. The data is streamed
// through a fixed buffer (a clip can fill the instrument's whole voice
// memory, about 255 MB), and the WAV is written through AtomicFile, so a
// failure leaves any earlier WAV of the same name as it was.
// True when the WAV is complete; the raw file is then removed (a failed
// removal is only logged). False on any failure, and the raw file stays.
bool Bin2wav8k(const std::string& rawPath, const std::string& wavPath);

}  // namespace bx
