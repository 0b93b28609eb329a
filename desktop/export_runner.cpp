/*
 * Runs one export at a time on a worker thread, with a progress dialog on the main thread. The two
 * share atomic counters and a cancel flag: the worker stores its progress, a timer copies it to
 * the dialog. When the worker is done it queues finished(), which joins it, removes the dialog and
 * hands over the report.
 */
#include "desktop/export_runner.h"

#include <QMetaObject>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include "desktop/ui_text.h"

namespace bx {
namespace {
// The bar follows the worker at display rate; the worker only counts.
constexpr int kPollMs = 50;
}  // namespace

ExportRunner::ExportRunner(QWidget& window) : QObject(&window), window_(window) {}

// The flag is set before the join, or closing would wait for the whole export.
ExportRunner::~ExportRunner() {
  cancel_.store(true);
  if (worker_.joinable()) worker_.join();
}

bool ExportRunner::start(LogbookExportRequest request, std::string onlyDive,
                         std::function<void(const LogbookExportReport&)> done) {
  if (running()) return false;
  done_ = std::move(done);
  doneDives_.store(0);
  totalDives_.store(0);
  cancel_.store(false);

  // A range of 0 to 0 shows a busy bar until the worker reports a total.
  dialog_ = new QProgressDialog(uiText("export_progress"), uiText("export_cancel"), 0, 0, &window_);
  dialog_->setObjectName(QStringLiteral("exportProgress"));
  dialog_->setWindowTitle(uiText("export_progress"));
  dialog_->setAccessibleName(uiText("export_progress"));
  dialog_->setWindowModality(Qt::WindowModal);
  dialog_->setAutoClose(false);
  dialog_->setAutoReset(false);
  dialog_->setMinimumDuration(0);
  connect(dialog_, &QProgressDialog::canceled, this, [this] { cancel_.store(true); });
  poll_ = new QTimer(this);
  connect(poll_, &QTimer::timeout, this, [this] {
    if (!dialog_) return;
    const int total = totalDives_.load();
    if (total > 0 && dialog_->maximum() != total) dialog_->setMaximum(total);
    if (total > 0) dialog_->setValue(doneDives_.load());
  });
  poll_->start(kPollMs);

  worker_ = std::thread([this, request = std::move(request), onlyDive = std::move(onlyDive)] {
    const ExportProgress progress = [this](int done, int total) {
      doneDives_.store(done);
      totalDives_.store(total);
      return !cancel_.load();
    };
    // Needs no lock: the main thread reads the report only after the join.
    report_ = onlyDive.empty() ? ExportLogbook(request, progress) : ExportDive(request, onlyDive, progress);
    QMetaObject::invokeMethod(this, [this] { finished(); }, Qt::QueuedConnection);
  });
  return true;
}

void ExportRunner::finished() {
  if (worker_.joinable()) worker_.join();
  poll_->stop();
  poll_->deleteLater();
  poll_ = nullptr;
  dialog_->hide();
  dialog_->deleteLater();
  dialog_ = nullptr;
  // Moved out and cleared before the call, so the callback may start another export.
  const auto done = std::move(done_);
  done_ = nullptr;
  if (done) done(report_);
}

}  // namespace bx
