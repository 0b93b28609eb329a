#include "desktop/message_box.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <vector>

#include "desktop/qt_window.h"
#include "desktop/ui_text.h"

namespace bx {

namespace {

// QMessageBox sizes itself to its main text: a short one ("BntHvxdl") gives a
// box too narrow for its title and wraps the message after every few words.
// The labels get the width of their longest paragraph, or of the title with
// room for the window's buttons, up to half the screen, and wrap beyond.
void fitToText(QMessageBox& box) {
  const QFontMetrics metrics(box.font());
  int wanted = metrics.horizontalAdvance(box.windowTitle()) + 12 * metrics.averageCharWidth();
  for (const QString& text : {box.text(), box.informativeText()}) {
    for (const QString& paragraph : text.split(QLatin1Char('\n')))
      wanted = std::max(wanted, metrics.horizontalAdvance(paragraph) + metrics.averageCharWidth());
  }
  const QScreen* screen = box.screen();
  const int most = screen ? screen->availableGeometry().width() / 2 : 600;
  const int width = std::min(wanted, most);
  for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
    if (auto* label = box.findChild<QLabel*>(QLatin1String(name))) label->setMinimumWidth(width);
  }
}

}  // namespace

int runMessageBox(QtWindow& window, const MessageBoxContent& content) {
  QMessageBox box(&window);
  box.setObjectName(content.objectName);
  // Every text as plain lines without controls or format characters: a
  // message may carry a file name made of instrument bytes, whose bidi
  // override would turn the rest of the message around.
  box.setWindowTitle(outsideText(content.title.toStdString()));
  box.setIcon(content.icon);
  if (!content.picture.isNull()) box.setIconPixmap(content.picture);
  box.setTextFormat(Qt::PlainText);
  box.setText(outsideLines(content.text));
  box.setInformativeText(outsideLines(content.informative));
  // QMessageBox guesses the format of its informative text: never rich.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
    label->setTextFormat(Qt::PlainText);
  std::vector<QPushButton*> added;
  for (qsizetype i = 0; i < content.buttons.size(); ++i) {
    const QMessageBox::ButtonRole role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
    added.push_back(box.addButton(outsideText(content.buttons[i].toStdString()), role));
  }
  if (!added.empty()) box.setDefaultButton(added.front());
  fitToText(box);
  window.runModal(box);
  for (size_t i = 0; i < added.size(); ++i) {
    if (box.clickedButton() == added[i]) return static_cast<int>(i);
  }
  return static_cast<int>(added.size()) - 1;
}

}  // namespace bx
