// The reply to "#cdcwait N" in the state that waits for it, for every wait
// level and retry count: only the level that was sent, during a retry,
// restarts the download; anything else ends at rest.
#include "fuzz_support.h"

using namespace bx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ControllerRun run(data, size);
  auto& [in, rig, c, s] = run;
  // A retry has always raised the level first (to 1 or more).
  const int retries = in.byte() % 3;
  const int level = retries > 0 ? 1 + in.byte() % 3 : in.byte() % 4;
  s.clip().setWaitLevelIndex(level);
  s.clip().setRetries(retries);
  s.placeAt(static_cast<SerialPortStatus>(TRY_RX_VOICE_WAIT));
  s.placePayload(static_cast<ReceiveDataType>(eSERIAL_RX_RESPONSE));
  const std::string text = in.text(in.left());
  rig.receive({text.begin(), text.end()});
  const int after = s.status();
  fuzz::check(s.clip().waitLevelIndex() == level, "a reply moved the wait level");
  if (after == TX_VOICE_DOWNLOAD) {
    fuzz::check(retries > 0 && text.find(std::to_string(ClipTransfer::kWaitLevels[level])) != std::string::npos,
                "a download restarted without its level confirmed during a retry");
  } else {
    fuzz::check(after == CONNECTED_IDLE || after == TRY_RX_VOICE_WAIT, "cdcwait reply led to " + std::to_string(after));
  }
  rig.checkTransferEnds(false);
  rig.finish();
  return 0;
}
