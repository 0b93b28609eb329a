#pragma once
// Small pieces every part of the window shares: its texts in the user's
// language, and labels that show text as it is (instrument text must never
// be taken for markup).
#include <QLabel>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <string>

#include "platform/localized.h"
#include "platform/text.h"

namespace bx {

inline QString uiText(const char* id) { return QString::fromStdString(localized(id)); }
inline QString uiText(const std::string& id) { return QString::fromStdString(localized(id)); }

// Text from outside (instrument replies, file names) for a label, a list row
// or a tooltip: without its controls and format characters, so a bidi
// override in a serial number or a file name cannot turn the text around.
inline QString outsideText(const std::string& text) { return QString::fromStdString(withoutControls(text)); }
// The same for a text of lines (a message that ends in a file name): each
// line so, the line breaks kept (LF, or CR LF as some messages have them).
inline QString outsideLines(const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) {
    const bool crlf = line.endsWith(QLatin1Char('\r'));
    line = outsideText(line.toStdString()) + (crlf ? QStringLiteral("\r") : QString());
  }
  return lines.join(QLatin1Char('\n'));
}

// A path as the user knows it: below the home folder it reads
// "~/Downloads/Bnthvxdl/logbook.uddf"; elsewhere, or without a HOME, whole.
inline QString shownPath(const std::string& path) {
  const char* home = std::getenv("HOME");
  std::string prefix = home ? home : "";
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  if (prefix.empty() || path.size() <= prefix.size() + 1 || path.compare(0, prefix.size(), prefix) != 0 ||
      path[prefix.size()] != '/')
    return outsideText(path);
  return QStringLiteral("~") + outsideText(path.substr(prefix.size()));
}

// A plain-text label named for tests and the accessibility tree.
inline QLabel* plainLabel(const char* name, QWidget* parent = nullptr) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace bx
