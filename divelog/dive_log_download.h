#pragma once
// Download of the selected dive: one "lp" request, one block, one CSV file.
#include <cstdint>
#include <vector>

#include "platform/main_loop.h"

namespace bx {

class ViewController;

class DiveLogDownload {
 public:
  explicit DiveLogDownload(ViewController& controller) : c_(controller) {}
  ~DiveLogDownload();
  DiveLogDownload(const DiveLogDownload&) = delete;
  DiveLogDownload& operator=(const DiveLogDownload&) = delete;

  void action_button_download_log();                       // main thread
  void blockReceived(const std::vector<uint8_t>& block);   // receive thread

  // How long a press waits for the reply to a closing "#detail" before it
  // goes ahead anyway (an instrument that never answers must not lock the
  // button), in steps of kReplyPollMs.
  static constexpr int kReplyPollMs = 10;
  static constexpr int kReplyWaitMs = 500;

 private:
  void waitForClosingReply();

  ViewController& c_;
  MainLoop::TimerId replyTimer_ = 0;  // a press waits for the reply
  int replyWaitedMs_ = 0;
  bool replyWaitOver_ = false;  // the wait ran out: go ahead without the reply
};

}  // namespace bx
