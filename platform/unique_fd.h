#pragma once
// The one owner of an operating-system file descriptor: move-only, closes
// what it holds when it goes, so that no path forgets a close and no
// descriptor is closed twice.
#include <utility>

namespace bx {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Hands the descriptor over; this owner holds nothing afterwards.
  int release() { return std::exchange(fd_, -1); }
  // Closes what is held (if anything) and takes fd. Returns the close
  // result (0 when nothing was held), for callers that must see a failed
  // close, such as a file being committed.
  int reset(int fd = -1);

 private:
  int fd_ = -1;
};

}  // namespace bx
