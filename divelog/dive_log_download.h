#pragma once
// Download of the selected dive: one "lp" request, one block, one CSV file.
#include <cstdint>
#include <vector>

namespace bx {

class LinkSession;

class DiveLogDownload {
 public:
  explicit DiveLogDownload(LinkSession& session) : c_(session) {}

  void action_button_download_log();                       // main thread
  void blockReceived(const std::vector<uint8_t>& block);   // receive thread

 private:
  LinkSession& c_;
};

}  // namespace bx
