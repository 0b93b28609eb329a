// Device bytes in every payload type and protocol state, mixed with driver
// ticks, watchdog ticks and the user's buttons, through the real controller.
#include "fuzz_support.h"

using namespace bx;

// One byte picks each action and further bytes its arguments. State and payload type are set
// separately, so replies also meet pairs that do not belong together.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ControllerRun run(data, size);
  auto& [in, rig, c, s] = run;
  for (int step = 0; step < 64 && !in.empty(); ++step) {
    switch (in.byte() % 10) {
      case 0:
        s.placeAt(static_cast<SerialPortStatus>(fuzz::protocolStateFrom(in.byte())));
        break;
      case 1:
        s.placePayload(static_cast<ReceiveDataType>(fuzz::payloadTypeFrom(in.byte())));
        break;
      case 2:
      case 3:
        // Two of the ten picks land here. Lengths run from 1 to 4200, cut to what the input has
        // left.
        rig.receive(in.bytes(in.u16() % 4200 + 1));
        break;
      case 4:
        rig.loop().advance(1000);
        break;
      case 5:
        // Steps of 100 to 800 ms, shorter than the full second above.
        rig.loop().advance(100 * (in.byte() % 8 + 1));
        break;
      case 6:
        c.action_button_download_voice();
        break;
      case 7:
        c.action_button_download_log();
        break;
      case 8:
        c.action_button_reconnect();
        break;
      case 9: {
        const TableId table = in.byte() & 1 ? TableId::Log : TableId::Voice;
        c.selectRow(table, in.byte() % 8);
        c.tableViewSelectionDidChange(table);
        break;
      }
    }
    // Queued work runs before the next action can change the state under it.
    rig.loop().drain();
  }
  rig.finish();
  return 0;
}
