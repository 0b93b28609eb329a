#pragma once
// Download of the selected dive: one "lp" request, one block, one CSV file.
#include <cstdint>
#include <vector>

#include "platform/disk_jobs.h"

namespace bx {

class LinkSession;

class DiveLogDownload {
 public:
  explicit DiveLogDownload(LinkSession& session);

  void action_button_download_log();                       // main thread
  void blockReceived(const std::vector<uint8_t>& block);   // receive thread

 private:
  LinkSession& c_;
  DiskJobs saves_;  // the CSV's fsyncs and rename, off this thread
};

}  // namespace bx
