#pragma once
// Download of the selected dive: one "lp" request, one block, one CSV file.
#include <cstdint>
#include <vector>

namespace bx {

class ViewController;

class DiveLogDownload {
 public:
  explicit DiveLogDownload(ViewController& controller) : c_(controller) {}

  void action_button_download_log();                       // main thread
  void blockReceived(const std::vector<uint8_t>& block);   // receive thread

 private:
  ViewController& c_;
};

}  // namespace bx
