#pragma once
// The status line at the foot of the window: what last went wrong and what
// to do, still in view after its message box was answered, until the user
// presses a button or picks from a menu in the window.
#include <QLabel>

namespace bx {

class StatusLine : public QLabel {
 public:
  explicit StatusLine(QWidget& window);
  ~StatusLine() override;

  void show(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window_;
};

}  // namespace bx
