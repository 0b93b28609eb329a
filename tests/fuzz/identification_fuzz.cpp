// The three identification replies in their order: each reply's bytes
// arrive in the state that waits for it, and the driver tick sends the next
// command as it would. A reply either moves identification on one step or
// disconnects; it never lands anywhere else.
#include "fuzz_support.h"

using namespace bx;

namespace {

bool outcomeFits(int waiting, int after) {
  if (after == SERIAL_DISCONNECTED) return true;
  switch (waiting) {
    case TRY_CONNECT_RX_KIND:
      return after == TRY_CONNECT_KIND_OK;
    case TRY_CONNECT_RX_DETAIL:
      return after == TRY_CONNECT_DETAIL_OK;
    case TRY_CONNECT_RX_GSER:
      return after == TX_VOICE_INDEX || after == CONNECTED_IDLE;
    default:
      return true;  // a reply in a later state is another handler's
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ControllerRun run(data, size);
  auto& [in, rig, c, s] = run;
  // The first byte picks the reply the bytes start at: #kind, #detail, #gser.
  static constexpr int kWaiting[] = {TRY_CONNECT_RX_KIND, TRY_CONNECT_RX_DETAIL, TRY_CONNECT_RX_GSER};
  s.placeAt(static_cast<SerialPortStatus>(kWaiting[in.byte() % 3]));
  s.placeAutoIndex((in.byte() & 1) != 0);
  for (int reply = 0; reply < 4 && !in.empty(); ++reply) {
    const int waiting = s.status();
    const auto bytes = in.bytes(in.byte() % 96 + 1);
    if (bytes.empty()) break;
    rig.receive(bytes);
    const int after = s.status();
    fuzz::check(outcomeFits(waiting, after),
                "reply in state " + std::to_string(waiting) + " led to state " + std::to_string(after));
    if (after == TRY_CONNECT_KIND_OK) fuzz::check(c.window().label_type().text() == "BX340", "model label");
    if (after == SERIAL_DISCONNECTED) break;
    rig.loop().advance(1000);
  }
  rig.finish();
  return 0;
}
