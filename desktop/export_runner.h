#pragma once
// Runs a logbook export on a worker thread while the window shows its
// progress and a Cancel button: the window never waits for the disk, and the
// user can stop a long export (the earlier file then stays as it was). One
// export at a time; the result comes back on the main thread.
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "logbook/logbook_export.h"

class QProgressDialog;
class QTimer;
class QWidget;

namespace bx {

class ExportRunner : public QObject {
 public:
  explicit ExportRunner(QWidget& window);
  ~ExportRunner() override;  // cancels a running export and waits for it

  bool running() const { return worker_.joinable(); }
  // onlyDive: one CSV name of the log folder, or empty for all. done runs on
  // the main thread with the report. False when an export is running.
  bool start(LogbookExportRequest request, std::string onlyDive, std::function<void(const LogbookExportReport&)> done);

 private:
  void finished();

  QWidget& window_;
  QProgressDialog* dialog_ = nullptr;
  QTimer* poll_ = nullptr;
  std::thread worker_;
  std::atomic<int> doneDives_{0}, totalDives_{0};
  std::atomic<bool> cancel_{false};
  LogbookExportReport report_;
  std::function<void(const LogbookExportReport&)> done_;
};

}  // namespace bx
