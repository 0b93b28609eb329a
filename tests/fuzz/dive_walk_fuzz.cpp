// The dive log from "lh": history records and blocks in any order, size and
// split, unsolicited or not, with the download button, row choices and
// ticks in between. Requests stay ones the instrument can mean, rows come
// only from blocks a walk asked for, CSV files only under their pattern.
#include "fuzz_support.h"

using namespace bx;

namespace {

std::vector<uint8_t> block(fuzz::FuzzInput& in) {
  std::vector<uint8_t> b(4096, in.byte());
  const auto header = in.bytes(64);
  std::copy(header.begin(), header.end(), b.begin() + 4032);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ControllerRun run(data, size);
  auto& [in, rig, c, s] = run;
  s.placeAutoIndex((in.byte() & 1) != 0);
  s.placeAt(static_cast<SerialPortStatus>(TX_LOG_HISTORY));
  rig.loop().advance(1000);  // "lh"

  for (int step = 0; step < 48 && !in.empty(); ++step) {
    switch (in.byte() % 8) {
      case 0:
        rig.receive(in.bytes(32));
        break;
      case 1: {  // a block in one read or cut in two
        const auto b = block(in);
        const size_t cut = in.u16() % 4097;
        if (cut == 0 || cut == b.size()) {
          rig.receive(b);
        } else {
          rig.receive({b.begin(), b.begin() + static_cast<long>(cut)});
          rig.receive({b.begin() + static_cast<long>(cut), b.end()});
        }
        break;
      }
      case 2:
        rig.receive(in.bytes(in.u16() % 4200 + 1));
        break;
      case 3:
        c.selectRow(TableId::Log, in.byte() % 8);
        c.tableViewSelectionDidChange(TableId::Log);
        break;
      case 4:
        c.action_button_download_log();
        break;
      case 5:
        rig.loop().advance(1000);
        break;
      case 6: {
        const std::string detail = "OK V1.180 BX340 240301 JPN R2\r\n";
        rig.receive({detail.begin(), detail.end()});
        break;
      }
      case 7:
        s.placeAt(static_cast<SerialPortStatus>(TX_LOG_HISTORY));
        s.placeAutoIndex((1) != 0);
        break;
    }
    rig.loop().drain();
  }
  rig.checkTransferEnds(false);
  rig.finish();
  return 0;
}
