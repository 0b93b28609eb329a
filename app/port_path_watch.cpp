/*
 * Polls one path with lstat and stat, compares each look with the previous one kept in node_, and
 * turns differences into gone_ and back_ calls. A single timer drives check(), which stops it when
 * linkUp_ reports true; linkLost() starts it again, so a timer_ of 0 is also the resting state.
 */
#include "app/port_path_watch.h"

#include <sys/stat.h>

#include "platform/log.h"

namespace bx {

PortPathWatch::PortPathWatch(MainLoop& loop, std::string path, std::function<void()> gone, std::function<void()> back,
                             std::function<bool()> linkUp)
    : loop_(loop), path_(std::move(path)), gone_(std::move(gone)), back_(std::move(back)), linkUp_(std::move(linkUp)) {
  // This first look is only the baseline: a node already present is not announced.
  node_ = nodeAt(path_);
  timer_ = loop_.startTimer(kCheckMs, [this] { check(); });
}

PortPathWatch::~PortPathWatch() {
  if (timer_ != 0) loop_.stopTimer(timer_);
}

PortPathWatch::Node PortPathWatch::nodeAt(const std::string& path) {
  Node node;
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) return node;
  node.present = true;
  node.device = link.st_dev;
  node.inode = link.st_ino;
  struct stat target {};
  // A dangling symlink still counts as present, with target numbers of 0, so its target appearing
  // later reads as a replacement.
  if (::stat(path.c_str(), &target) == 0) {
    node.targetDevice = target.st_dev;
    node.targetInode = target.st_ino;
  }
  return node;
}

void PortPathWatch::check() {
  const Node now = nodeAt(path_);
  const Node before = node_;
  // Stored before the callbacks, so a check() made from inside one does not report the same change
  // twice.
  node_ = now;
  if (now.present && before.present && !(now == before)) {
    // Another node in its place between two looks: gone, and back.
    log(LogLevel::Info, "serial node %s went away", path_.c_str());
    if (gone_) gone_();
    log(LogLevel::Info, "serial node %s is back", path_.c_str());
    if (back_) back_();
  } else if (now.present != before.present) {
    log(LogLevel::Info, "serial node %s %s", path_.c_str(), now.present ? "is back" : "went away");
    if (now.present) {
      if (back_) back_();
    } else if (gone_) {
      gone_();
    }
  }
  if (timer_ != 0 && linkUp_ && linkUp_()) {
    loop_.stopTimer(timer_);
    timer_ = 0;
  }
}

void PortPathWatch::linkLost() {
  if (timer_ == 0) timer_ = loop_.startTimer(kCheckMs, [this] { check(); });
  check();
}

}  // namespace bx
