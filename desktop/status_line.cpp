#include "desktop/status_line.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace bx {

StatusLine::StatusLine(QWidget& window) : window_(window) {
  setObjectName(QStringLiteral("status_line"));
  setTextFormat(Qt::PlainText);  // messages can carry instrument text
  setWordWrap(true);
  // The user's next step ends the note; any widget of the window may carry it.
  qApp->installEventFilter(this);
}

StatusLine::~StatusLine() { qApp->removeEventFilter(this); }

void StatusLine::show(const QString& text) {
  // One paragraph: a message's lines (a text and its file name) run on.
  const QString line = text.simplified();
  setText(line);
  setAccessibleName(line);
}

bool StatusLine::eventFilter(QObject* watched, QEvent* event) {
  if (text().isEmpty()) return false;
  const QEvent::Type type = event->type();
  bool acted = false;
  if (auto* button = qobject_cast<QAbstractButton*>(watched); button && button->window() == &window_) {
    // Before the button acts: a message its action shows stays.
    if (type == QEvent::MouseButtonRelease) acted = true;
    if (type == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      acted = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    }
  } else if (auto* menu = qobject_cast<QMenu*>(watched); menu && type == QEvent::MouseButtonRelease) {
    acted = menu->parentWidget() && menu->parentWidget()->window() == &window_;
  } else if (type == QEvent::Shortcut) {
    acted = true;
  }
  if (acted) show(QString());
  return false;
}

}  // namespace bx
