/*
 * Polls a path on the main loop's timer and calls gone or back when its presence changes. The
 * state at construction is the starting point, so a node already there is not announced.
 */
#include "app/port_path_watch.h"

#include <filesystem>
#include <system_error>

#include "platform/log.h"

namespace bx {

PortPathWatch::PortPathWatch(MainLoop& loop, std::string path, std::function<void()> gone, std::function<void()> back)
    : loop_(loop), path_(std::move(path)), gone_(std::move(gone)), back_(std::move(back)) {
  std::error_code error;
  present_ = std::filesystem::exists(path_, error);
  timer_ = loop_.startTimer(kCheckMs, [this] { check(); });
}

PortPathWatch::~PortPathWatch() {
  // The timer's callback holds this, so it must not outlive the object.
  if (timer_ != 0) loop_.stopTimer(timer_);
}

void PortPathWatch::check() {
  std::error_code error;
  // With an error code given, exists does not throw; a failed look counts as absent.
  const bool present = std::filesystem::exists(path_, error);
  if (present == present_) return;
  present_ = present;
  log(LogLevel::Info, "serial node %s %s", path_.c_str(), present ? "is back" : "went away");
  if (present) {
    if (back_) back_();
  } else if (gone_) {
    gone_();
  }
}

}  // namespace bx
