#pragma once
// Watches the serial node given by path (--port): when it goes (the
// instrument or the simulator behind it hung up and its node was removed)
// and comes back, the instrument is announced again, as a new one plugged
// in on that path. Checked on the main loop's timer; a node that stays
// where it is after a hang-up is left alone, so a dead port is not opened
// over and over.
#include <functional>
#include <string>

#include "platform/main_loop.h"

namespace bx {

class PortPathWatch {
 public:
  static constexpr int kCheckMs = 250;

  PortPathWatch(MainLoop& loop, std::string path, std::function<void()> gone, std::function<void()> back);
  ~PortPathWatch();
  PortPathWatch(const PortPathWatch&) = delete;
  PortPathWatch& operator=(const PortPathWatch&) = delete;

  // One look at the path (the timer's tick).
  void check();

 private:
  MainLoop& loop_;
  std::string path_;
  std::function<void()> gone_;
  std::function<void()> back_;
  MainLoop::TimerId timer_ = 0;
  bool present_ = true;
};

}  // namespace bx
