#pragma once
// Probes that drive the real window find its controls by their object
// names, as a test of the window would, so that they need nothing from the
// window's code but its names.
#include <QApplication>
#include <QWidget>

namespace bench {

template <typename T>
T* findWidget(const char* name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == QLatin1String(name)) return qobject_cast<T*>(top);
    if (auto* w = top->findChild<T*>(QLatin1String(name))) return w;
  }
  return nullptr;
}

}  // namespace bench
