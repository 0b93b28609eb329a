/*
 * Prints messages and keyed values as "key: text", one output line each, so that a reader can work
 * line by line.
 */
#include "app/console_window.h"

#include "platform/log.h"

namespace bx {

// "a\r\nb" comes out as a\nb, with a visible backslash and n.
std::string consoleText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF is one break
    if (c == '\n' || c == '\r') {
      out += "\\n";
    } else {
      out += escapeControl(std::string(1, c));
    }
  }
  return out;
}

void ConsoleWindow::messageBox(const std::string& text) {
  RecordingWindow::messageBox(text);
  printLine("message", text);
}

void ConsoleWindow::printLine(const std::string& key, const std::string& text) {
  std::fprintf(out_, "%s: %s\n", key.c_str(), consoleText(text).c_str());
  // Flushed per line so that a reader on a pipe sees it at once.
  std::fflush(out_);
}

}  // namespace bx
