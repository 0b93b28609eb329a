// A staging file (header room, then a clip of any size and content) to a
// WAV: header fields that match the data, the data unchanged, and the
// staging file gone (it became the WAV).
#include <fstream>
#include <iterator>

#include "fuzz_support.h"
#include "voice/wav_writer.h"

using namespace bx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::checkLogLines();
  fuzz::Scratch& scratch = fuzz::Scratch::instance();
  scratch.reset();
  const std::string raw = scratch.path() + "/tempVoiceData.bin";
  const std::string wav = scratch.path() + "/clip.wav";
  {
    std::ofstream out(raw, std::ios::binary);
    out.write(std::string(kWaveHeaderSize, '\0').data(), kWaveHeaderSize);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const bool saved = Bin2wav8k(raw, wav);
  fuzz::check(saved == (size > 0), "a WAV exactly for a clip with bytes");
  if (!saved) return 0;
  fuzz::checkWavFile(wav);
  std::ifstream in(wav, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fuzz::check(bytes.compare(kWaveHeaderSize, std::string::npos, reinterpret_cast<const char*>(data), size) == 0,
              "the WAV data is not the clip");
  fuzz::check(!std::ifstream(raw).good(), "the raw file stayed");
  return 0;
}
