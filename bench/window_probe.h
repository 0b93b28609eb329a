#pragma once
// Probes that run the real window application: started as bnthvxdl --port
// starts it, and driven through its controls, found by their object names
// as a test of the window would, so that they need nothing from the
// window's code but its entry point and its names.
#include <QAbstractButton>
#include <QApplication>
#include <QTableView>
#include <QWidget>
#include <memory>
#include <string>

#include "desktop/window_app.h"

namespace bench {

template <typename T>
T* findWidget(const char* name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == QLatin1String(name)) return qobject_cast<T*>(top);
    if (auto* w = top->findChild<T*>(QLatin1String(name))) return w;
  }
  return nullptr;
}

// The voice list is shown with the download button on, and no message is open.
inline bool voiceDownloadReady() {
  auto* button = findWidget<QAbstractButton>("button_download_voice");
  auto* table = findWidget<QTableView>("view_voice_index");
  return button && button->isEnabled() && table && table->model() && table->model()->rowCount() > 0 &&
         !QApplication::activeModalWidget();
}

// Selects the first clip and presses "download voice".
inline void pressVoiceDownload() {
  findWidget<QTableView>("view_voice_index")->selectRow(0);
  findWidget<QAbstractButton>("button_download_voice")->click();
}

// Runs the window application on the serial node and makes the probe's
// driver once the window is shown; the driver goes before the application
// object does.
template <typename Driver, typename Make>
int runWindowOnPort(char* programName, std::string node, Make make) {
  std::string port = "--port";
  char* arguments[] = {programName, port.data(), node.data(), nullptr};
  std::unique_ptr<Driver> driver;
  return bx::runWindowApp(3, arguments, [&] {
    driver = make();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { driver.reset(); });
  });
}

}  // namespace bench
