#pragma once
// The window of the command-line front end: controls that only keep their
// state (the session reads the identity, the lists and whether the link is
// at rest from them), and every message printed as "message: TEXT": on one
// line (a line break written as the two characters \n) for a pipe or a
// file, with its line breaks as such on a terminal.
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>

#include "app/state_window.h"

namespace bx {

// One line of output: line breaks as "\n", other control characters (C0,
// DEL and the 8-bit C1 ones) escaped, so device text cannot drive the
// terminal.
std::string consoleText(const std::string& text);

class ConsoleWindow : public StateWindow {
 public:
  explicit ConsoleWindow(std::FILE* out = stdout, bool terminal = false) : out_(out), terminal_(terminal) {}
  void messageBox(const std::string& text) override;
  void printLine(const std::string& key, const std::string& text);
  // Called before each line is printed (the progress line is taken off
  // the terminal first).
  void setBeforeLine(std::function<void()> before) { beforeLine_ = std::move(before); }
  std::string lastMessage() const { return lastMessage_; }
  double progress() const { return progress_.load(); }

 protected:
  void progressChanged(double percent) override { progress_.store(percent); }

 private:
  std::FILE* out_;
  bool terminal_;
  std::function<void()> beforeLine_;
  std::string lastMessage_;
  std::atomic<double> progress_{0};
};

}  // namespace bx
