#pragma once
// The window of the command-line front end: controls that only keep their
// state (the session reads the identity, the lists and whether the link is
// at rest from them), and every message printed as "message: TEXT" on one
// line (a line break written as the two characters \n).
#include <cstdio>
#include <string>

#include "app/state_window.h"

namespace bx {

// One line of output: line breaks as "\n", other control characters (C0,
// DEL and the 8-bit C1 ones) escaped, so device text cannot drive the
// terminal.
std::string consoleText(const std::string& text);

class ConsoleWindow : public StateWindow {
 public:
  explicit ConsoleWindow(std::FILE* out = stdout) : out_(out) {}
  void messageBox(const std::string& text) override;
  void printLine(const std::string& key, const std::string& text);

 private:
  std::FILE* out_;
};

}  // namespace bx
