#pragma once
// The one way the window shows a modal message: plain text only (messages
// can carry instrument text), the first button the default, every later one
// answering Escape too, run through the window so that its timers are held
// back while the box is open.
#include <QMessageBox>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace bx {

class QtWindow;

// The title every message box of the window carries.
inline QString messageBoxTitle() { return QStringLiteral("BntHvxdl"); }

struct MessageBoxContent {
  QString objectName{};
  QString title{};
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString text{};
  QString informative{};
  QStringList buttons{};
  // Shown instead of the icon when set.
  QPixmap picture{};
};

// Returns the index of the button pressed; the last one when the box was
// closed some other way.
int runMessageBox(QtWindow& window, const MessageBoxContent& content);

}  // namespace bx
