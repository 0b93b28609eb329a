// The voice index: its entry parsers on one element with any ring bounds,
// then the whole reply, in reads, through the controller into the list.
#include "fuzz_support.h"
#include "voice/voice_index_entry.h"

using namespace bx;

namespace {

void checkEntry(const std::string& entry, VoiceRing ring) {
  // Ring bounds come from the device too, so a size may come out negative:
  // the list leaves out every clip below its minimum size.
  (void)GetVoiceDataSize(entry, ring);
  (void)GetVoiceDataDate(entry);
  (void)VoiceMinutes(entry, ring);
  const auto row = voiseIndex2List(entry, ring);
  fuzz::check(row.has_value() == (entry.size() >= static_cast<size_t>(kVoiceEntryMinLength)),
              "a list text exactly for entries of 21 characters or more");
  const auto wav = GetVoiceWaveFilename("/voice", entry, ring);
  if (wav) {
    fuzz::check(row.has_value(), "a WAV name for an entry without a list text");
    fuzz::check(wav->rfind("/voice/", 0) == 0 && wav->find('/', 7) == std::string::npos,
                "WAV path outside the voice folder: " + *wav);
    fuzz::check(fuzz::wavFileName(wav->substr(7)), "WAV name outside its pattern: " + *wav);
  }
  (void)ParseVoiceIndexHeader(entry);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ControllerRun run(data, size);
  auto& [in, rig, c, s] = run;
  const VoiceRing ring{static_cast<int16_t>(in.u16()), static_cast<int16_t>(in.u16())};
  checkEntry(in.text(in.byte() % 64), ring);

  s.placeAutoIndex((in.byte() & 1) != 0);
  s.placeAt(static_cast<SerialPortStatus>(RX_VOICE_INDEX));
  s.placePayload(static_cast<ReceiveDataType>(eSERIAL_RX_VOICE_INDEX));
  while (!in.empty()) rig.receive(in.bytes(in.u16() % 4200 + 1));
  const auto index = s.voiceIndexElements();
  for (int number : c.items_voice_index_number) {
    // A reply that is no index leaves the list as it was (a download then
    // finds no entry and stops); one that is rebuilds it.
    if (!index) break;
    fuzz::check(number >= 1 && static_cast<size_t>(number) + 1 < index->size(),
                "a voice row that names no entry: " + std::to_string(number));
  }
  fuzz::check(c.items_voice_index.size() == c.items_voice_index_number.size(), "voice rows and their numbers");
  rig.finish();
  return 0;
}
