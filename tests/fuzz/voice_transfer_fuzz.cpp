// A voice download from the press of the button: clip bytes in any amount
// and split, silences the watchdog sees, wait-level replies, retries by the
// driver tick, until the WAV. A WAV holds exactly the clip's size, under a
// header that matches; the wait level stays inside its table; once the
// instrument goes silent, the transfer ends.
#include <cstdio>

#include "fuzz_support.h"
#include "voice/voice_index_entry.h"

using namespace bx;

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ControllerRun run(data, size);
  auto& [in, rig, c, s] = run;

  // One clip of 8 to 11 blocks (the list shows clips of about 1 MB and up).
  const int endBlock = 6 + 7 + in.byte() % 4;
  char entry[32];
  std::snprintf(entry, sizeof entry, "261216_083000-006-%03X", endBlock);
  const VoiceRing ring{2, 0x7A7};
  const int clipSize = GetVoiceDataSize(entry, ring);
  const uint8_t mode = in.byte();
  s.placeAckMode((mode & 1) != 0);
  // An instrument that keeps sending past the clip must not hold the transfer.
  const bool streaming = mode & 2;
  s.placeAt(static_cast<SerialPortStatus>(RX_VOICE_INDEX));
  s.placePayload(static_cast<ReceiveDataType>(eSERIAL_RX_VOICE_INDEX));
  rig.receive(bytesOf(std::string("0001(002-7A7),") + entry + ",\r\n"));
  fuzz::check(c.items_voice_index.size() == 1, "the clip is listed");
  s.placeAt(static_cast<SerialPortStatus>(CONNECTED_IDLE));
  s.placePayload(static_cast<ReceiveDataType>(eSERIAL_RX_RESPONSE));
  c.action_button_download_voice();

  for (int step = 0; step < 96 && !in.empty(); ++step) {
    switch (in.byte() % 8) {
      case 0:
      case 1: {  // a run of clip bytes
        const size_t n = in.u16() % 65536 + 1;
        rig.receive(std::vector<uint8_t>(n, in.byte()));
        break;
      }
      case 2:
        rig.receive(in.bytes(in.byte() + 1u));
        break;
      case 3:
        rig.loop().advance(100 * (in.byte() % 32 + 1));
        break;
      case 4:
        rig.loop().advance(1000);
        break;
      case 5: {
        const uint8_t pick = in.byte();
        const int level = pick < 128 ? ClipTransfer::kWaitLevels[pick % 4] : pick;
        rig.receive(bytesOf("cdcwait = " + std::to_string(level) + "\r\n"));
        break;
      }
      case 6:
        rig.receive(bytesOf("OK V1.180 BX340 240301 JPN R2\r\n"));
        break;
      case 7:
        c.action_button_download_voice();
        break;
    }
    rig.loop().drain();
    const int level = s.clip().waitLevelIndex();
    fuzz::check(level >= 0 && level < 4, "wait level outside its table: " + std::to_string(level));
  }
  rig.checkTransferEnds(streaming, in.byte());
  rig.finish();
  const std::string wav = s.paths().voiceFolder + "/2026-12-16_08-30_" +
                          std::to_string(VoiceMinutes(entry, ring)) + "_voice.wav";
  if (FILE* f = std::fopen(wav.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    const long wavSize = std::ftell(f);
    std::fclose(f);
    fuzz::check(wavSize == clipSize + 44, "a WAV that is not the clip: " + std::to_string(wavSize));
  }
  return 0;
}
