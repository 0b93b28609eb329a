#include "cli/console_window.h"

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

void ConsoleWindow::messageBox(const std::string& text) { printLine("message", text); }

void ConsoleWindow::printLine(const std::string& key, const std::string& text) {
  std::fprintf(out_, "%s: %s\n", key.c_str(), consoleText(text).c_str());
  std::fflush(out_);
}

}  // namespace bx
