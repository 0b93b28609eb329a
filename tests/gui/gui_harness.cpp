/*
 * Drives the whole application from tests: builds it around a simulated instrument, waits on the
 * event loop until a condition holds, clicks widgets found by object name and renders the window
 * to a picture. AppHarness fills the options with callbacks that record exits and opened URLs in
 * its own vectors, so a test reads results there. ModalAnswerer polls on a timer beside it,
 * because a modal box blocks the code that opened it. Tests call launch(), then
 * waitConnectedIdle(), before selecting rows or clicking.
 */
#include "gui_harness.h"

#include "fake_clip_player.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "desktop/simulation.h"

namespace bx::gui {

sim::Config tripAtFullSpeed() {
  sim::Config config = sim::Config::forTrip();
  // Zero means no throughput limit, not a stalled link.
  config.bytesPerSecond = 0;
  return config;
}

DiveViewController::Options fakePlayerOptions() {
  DiveViewController::Options options;
  options.player = std::make_unique<FakeClipPlayer>();
  return options;
}

ModalAnswerer::ModalAnswerer() {
  timer_.setInterval(15);
  // The box's own event loop still delivers timer events, so poll() runs while the opener waits.
  QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
  timer_.start();
}

ModalAnswerer::~ModalAnswerer() { timer_.stop(); }

std::vector<std::string> ModalAnswerer::informativeTexts() const {
  std::vector<std::string> texts;
  for (const Shown& s : shown) texts.push_back(s.informative);
  return texts;
}

void ModalAnswerer::poll() {
  if (hold) return;
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box || !box->isVisible()) return;
  Shown s{box->windowTitle().toStdString(), box->text().toStdString(), box->informativeText().toStdString(), {}};
  const QList<QAbstractButton*> buttons = box->buttons();
  // buttons() is not in the order shown; the layout is. Sort by position.
  QList<QAbstractButton*> ordered = buttons;
  std::sort(ordered.begin(), ordered.end(),
            [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
  for (QAbstractButton* b : ordered) s.buttons.push_back(b->text().toStdString());
  if (whileOpen) whileOpen(box);
  // Recorded before the answer, so choose can already find this box last in shown. A box still
  // open at the next tick is recorded again.
  shown.push_back(s);
  if (s.buttons.empty()) return;
  // Button texts are compared raw, so choose must return any mnemonic "&" too. A text that matches
  // no button clicks nothing, and the next tick asks again.
  const std::string pick = choose ? choose(s) : s.buttons.front();
  for (QAbstractButton* b : ordered) {
    if (b->text().toStdString() == pick) {
      b->click();
      return;
    }
  }
}

bool waitFor(const std::function<bool()>& pred, int timeoutMs) { return QTest::qWaitFor(pred, timeoutMs); }

std::string text(QWidget& window, const char* labelName) {
  QLabel* label = control<QLabel>(window, labelName);
  return label ? label->text().toStdString() : std::string("<no such label>");
}

QPixmap pictureOf(QWidget& window, QWidget* over) {
  QPixmap picture = window.grab();
  if (over) {
    const QPixmap box = over->grab();
    // The painter ends with this block, before the picture is returned.
    QPainter painter(&picture);
    // In the painter's units, which at scale 2 are half the pixmaps' pixels.
    const QSize room = picture.deviceIndependentSize().toSize(), size = box.deviceIndependentSize().toSize();
    painter.fillRect(QRect(QPoint(), room), QColor(0, 0, 0, 60));
    // Centred across, a third of the spare height down: a 400 x 160 box over a 960 x 700 window
    // lands at (280, 180).
    const QPoint at((room.width() - size.width()) / 2, (room.height() - size.height()) / 3);
    painter.fillRect(QRect(at, size).adjusted(-1, -1, 1, 1), QColor(0x60, 0x60, 0x60));
    painter.drawPixmap(at, box);
  }
  return picture;
}

sim::Config AppHarness::unlimited() {
  sim::Config config;
  config.bytesPerSecond = 0;
  return config;
}

AppHarness::AppHarness(sim::Config config, bool plugAfterStart, AppDelegate::StoreFactory makeStore,
                       DiveViewController::Options diveView) {
  auto instrument = std::make_unique<sim::Instrument>(std::move(config));
  // Keep the plain pointer before ownership moves into the options.
  instrument_ = instrument.get();
  WindowApp::Options options;
  options.simulator = std::move(instrument);
  options.plugDelayMs = plugAfterStart ? 0 : -1;
  options.loop.timeScale = kTimeScale;
  options.loop.onExit = [this](int status) { exited.push_back(status); };
  options.shell.terminate = [this](int status) { terminated.push_back(status); };
  options.shell.makeStore = std::move(makeStore);
  options.shell.openUrl = [this](const QUrl& url) {
    opened.push_back(url);
    return opens;
  };
  options.diveView = std::move(diveView);
  options.controller.discoveryPauseMs = 20;
  // The path is captured by value, so the callback doesn't reach back into the harness.
  options.controller.downloadsFolder = [dir = downloads_.path()] { return dir; };
  app_ = std::make_unique<WindowApp>(std::move(options));
}

AppHarness::~AppHarness() {
  // A box opened during teardown must still be answered, or closing would wait on it. The
  // application goes first, while the answerer and the vectors its callbacks write to still exist.
  answerer.hold = false;
  app_.reset();
}

bool AppHarness::launch() {
  if (app_->launch()) return false;
  // The dive view and the logbook come once the window is on screen (unless
  // the application ended first).
  return waitFor([&] { return app_->appeared() && (app_->viewsBuilt() || !exited.empty()); }, 5000);
}

// Returns false on timeout, so a short timeout lets a caller use it inside another wait.
bool AppHarness::waitConnectedIdle(int timeoutMs) {
  QWidget& w = window();
  return waitFor(
      [&] {
        auto* voice = control<QTableView>(w, "view_voice_index");
        auto* log = control<QTableView>(w, "view_log_index");
        auto* downloadLog = control<QPushButton>(w, "button_download_log");
        auto* downloadVoice = control<QPushButton>(w, "button_download_voice");
        // The load ends on the receive thread in steps (the log button, the
        // status, the closing "#detail", the voice button): only the rest of
        // the link and both buttons on say that the last step is in, not a
        // glimpse of idle between two of them.
        return controller().linkAtRest() && voice->isVisible() && log->isVisible() && downloadLog->isVisible() &&
               downloadLog->isEnabled() && downloadVoice->isVisible() && downloadVoice->isEnabled();
      },
      timeoutMs);
}

int AppHarness::rows(const char* tableName) {
  auto* view = control<QTableView>(window(), tableName);
  return view->model()->rowCount();
}

void AppHarness::selectRow(const char* tableName, int row) {
  auto* view = control<QTableView>(window(), tableName);
  const QModelIndex index = view->model()->index(row, 0);
  // visualRect() is in viewport coordinates: a row scrolled out of view would put the click
  // outside the viewport.
  view->scrollTo(index);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

void AppHarness::click(const char* buttonName) {
  // A disabled button ignores the click, so wait until it is enabled first.
  QTest::mouseClick(control<QPushButton>(window(), buttonName), Qt::LeftButton);
}

}  // namespace bx::gui
