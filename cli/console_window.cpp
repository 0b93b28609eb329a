#include "cli/console_window.h"

#include "platform/command_line.h"
#include "platform/log.h"

namespace bx {

std::string consoleText(const std::string& text) {
  std::string out;
  size_t start = 0;
  // Whole runs go to the escaper: a control can take more than one byte.
  auto run = [&](size_t end) { out += escapeControl(text.substr(start, end - start)); };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    run(i);
    out += "\\n";
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;  // CR LF is one break
    start = i + 1;
  }
  run(text.size());
  return out;
}

void ConsoleWindow::messageBox(const std::string& text) {
  lastMessage_ = text;
  printLine("message", text);
}

void ConsoleWindow::printLine(const std::string& key, const std::string& text) {
  if (beforeLine_) beforeLine_();
  std::string shown;
  if (!terminal_) {
    shown = consoleText(text);
  } else {
    // A person reads it: each break starts a line, under the first one's
    // text; each piece is escaped on its own.
    std::string indent(key.size() + 3, ' ');
    indent[0] = '\n';
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
      if (start > 0) shown += indent;
      shown += consoleText(text.substr(start, i - start));
      if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  std::fprintf(out_, "%s: %s\n", key.c_str(), shown.c_str());
  flushOutput(out_);
}

}  // namespace bx
