#pragma once
// What the window tests share: an answerer for modal messages, waiting on
// the event loop, widgets by their control names, and the whole application
// with the simulator behind its registry.
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/window_app.h"
#include "sim/instrument.h"
#include "support/test_env.h"

class QMessageBox;

namespace bx::gui {

// Answers every modal message box as a user would, a moment after it opens,
// and keeps what it said.
class ModalAnswerer {
 public:
  struct Shown {
    std::string title;
    std::string text;
    std::string informative;
    std::vector<std::string> buttons;
  };
  ModalAnswerer();
  ~ModalAnswerer();
  // Which button to press, by its text; by default the first from the left.
  std::function<std::string(const Shown&)> choose;
  // While held, boxes stay open.
  bool hold = false;
  std::vector<Shown> shown;
  // Called while a box is open, before it is answered.
  std::function<void(QMessageBox*)> whileOpen;

  std::vector<std::string> informativeTexts() const;

 private:
  void poll();
  QTimer timer_;
};

// Runs the event loop until pred holds or timeoutMs passes.
bool waitFor(const std::function<bool()>& pred, int timeoutMs = 10000);

template <class W>
W* control(QWidget& window, const char* name) {
  return window.findChild<W*>(QString::fromLatin1(name));
}

std::string text(QWidget& window, const char* labelName);

// The window's picture; with over, that message in front of the window, as
// the desktop shows it (for the documentation's screenshots).
QPixmap pictureOf(QWidget& window, QWidget* over = nullptr);

// The simulator's dive trip, at no throughput limit.
sim::Config tripAtFullSpeed();
// Dive view options with a fake player (no sound output in the tests).
DiveViewController::Options fakePlayerOptions();

// The application with the built-in simulator, as --simulate runs it, but
// with unlimited throughput, a faster tick and a temporary Downloads folder.
class AppHarness {
 public:
  static constexpr double kTimeScale = 5.0;

  explicit AppHarness(sim::Config config = unlimited(), bool plugAfterStart = true,
                      AppDelegate::StoreFactory makeStore = {}, DiveViewController::Options diveView = {});
  ~AppHarness();

  static sim::Config unlimited();

  WindowApp& app() { return *app_; }
  QtWindow& window() { return app_->window(); }
  ViewController& controller() { return app_->controller(); }
  sim::Instrument& instrument() { return *instrument_; }
  const std::string& downloads() const { return downloads_.path(); }

  // Loads and shows the window; true once viewDidAppear has run.
  bool launch();
  // Identified, both lists read, at rest.
  bool waitConnectedIdle(int timeoutMs = 15000);
  int rows(const char* tableName);
  void selectRow(const char* tableName, int row);
  void click(const char* buttonName);

  std::vector<int> terminated;  // statuses the shell ended with
  std::vector<int> exited;      // statuses the controller asked for
  // What the Help items asked the desktop to open; the desktop is never
  // asked in a test, and answers with opens.
  std::vector<QUrl> opened;
  bool opens = true;
  ModalAnswerer answerer;

 private:
  test::TempDir downloads_;
  sim::Instrument* instrument_ = nullptr;
  std::unique_ptr<WindowApp> app_;
};

}  // namespace bx::gui
