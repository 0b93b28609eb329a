#include "desktop/message_box.h"

#include <QLabel>
#include <QPushButton>
#include <vector>

#include "desktop/qt_window.h"

namespace bx {

int runMessageBox(QtWindow& window, const MessageBoxContent& content) {
  QMessageBox box(&window);
  box.setObjectName(content.objectName);
  box.setWindowTitle(content.title);
  box.setIcon(content.icon);
  if (!content.picture.isNull()) box.setIconPixmap(content.picture);
  box.setTextFormat(Qt::PlainText);
  box.setText(content.text);
  box.setInformativeText(content.informative);
  // QMessageBox guesses the format of its informative text: never rich.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
    label->setTextFormat(Qt::PlainText);
  std::vector<QPushButton*> added;
  for (qsizetype i = 0; i < content.buttons.size(); ++i) {
    added.push_back(box.addButton(content.buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
  }
  if (!added.empty()) box.setDefaultButton(added.front());
  window.runModal(box);
  for (size_t i = 0; i < added.size(); ++i) {
    if (box.clickedButton() == added[i]) return static_cast<int>(i);
  }
  return static_cast<int>(added.size()) - 1;
}

}  // namespace bx
