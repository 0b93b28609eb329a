#pragma once
// A ClipPlayer that records what it was asked and plays nothing.
#include <string>
#include <vector>

#include "desktop/clip_player.h"

namespace bx::gui {

class FakeClipPlayer : public ClipPlayer {
 public:
  bool play(const std::string& path) override {
    stop();
    played.push_back(path);
    source_ = path;
    error_ = failWith;
    state_ = failWith.empty() ? State::Playing : State::Stopped;
    notifyChanged();
    return failWith.empty();
  }
  void stop() override {
    if (state_ == State::Stopped) return;
    ++stops;
    state_ = State::Stopped;
    notifyChanged();
  }
  State state() const override { return state_; }
  std::int64_t positionMs() const override { return position; }
  std::int64_t durationMs() const override { return duration; }
  std::string source() const override { return source_; }
  std::string errorText() const override { return error_; }

  // As the media backend reports progress.
  void advance(std::int64_t toMs) {
    position = toMs;
    notifyChanged();
  }

  std::vector<std::string> played;
  int stops = 0;
  std::string failWith;  // play() fails with this error text when set
  std::int64_t position = 0;
  std::int64_t duration = 2000;

 private:
  State state_ = State::Stopped;
  std::string source_;
  std::string error_;
};

}  // namespace bx::gui
