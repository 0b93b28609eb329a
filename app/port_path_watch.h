#pragma once
// Watches the serial node given by path (--port): when it goes (the
// instrument or the simulator behind it hung up and its node was removed)
// and comes back, or is replaced by another node, the instrument is
// announced again, as a new one plugged in on that path. Checked on the
// main loop's timer; a node that stays where it is after a hang-up is left
// alone, so a dead port is not opened over and over.
//
// Each check wakes the main loop. While the link on the node is up, a node
// that goes shows first as a hang-up of its port, so the watch rests from
// the first check that finds the link up until it is told the link was
// lost.
#include <functional>
#include <string>
#include <sys/types.h>

#include "platform/main_loop.h"

namespace bx {

class PortPathWatch {
 public:
  static constexpr int kCheckMs = 250;

  PortPathWatch(MainLoop& loop, std::string path, std::function<void()> gone, std::function<void()> back,
                std::function<bool()> linkUp = {});
  ~PortPathWatch();
  PortPathWatch(const PortPathWatch&) = delete;
  PortPathWatch& operator=(const PortPathWatch&) = delete;

  // One look at the path (the timer's tick).
  void check();
  // The link on the node was lost: the watch looks again, now and on.
  void linkLost();
  bool resting() const { return timer_ == 0; }

 private:
  // What is at the path: nothing, or a node (the link itself and what it
  // names), so that one put in place of another is seen.
  struct Node {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    dev_t targetDevice = 0;
    ino_t targetInode = 0;
    bool operator==(const Node&) const = default;
  };
  static Node nodeAt(const std::string& path);

  MainLoop& loop_;
  std::string path_;
  std::function<void()> gone_;
  std::function<void()> back_;
  std::function<bool()> linkUp_;
  MainLoop::TimerId timer_ = 0;
  Node node_;
};

}  // namespace bx
