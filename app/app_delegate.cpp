/*
 * Decides whether the application may save or quit, with one lazily made data store behind both
 * answers. save() and applicationShouldTerminate() first fetch the store through
 * persistentContainer(), then commit pending edits, and call the store's save only when it reports
 * changes. Errors go to the alerts object, whose answer can hold back a quit.
 */
#include "app/app_delegate.h"

#include <cstdlib>

#include "platform/localized.h"
#include "platform/log.h"

namespace bx {

AppDelegate::AppDelegate(StoreFactory makeStore, ShellAlerts& alerts)
    : makeStore_(std::move(makeStore)), alerts_(alerts) {}

DataStore& AppDelegate::persistentContainer() {
  // The lock covers both making and loading, so a second thread waits here and gets the same
  // loaded store.
  std::lock_guard lock(containerMutex_);
  if (!container_) {
    container_ = makeStore_ ? makeStore_("Bnthvxdl") : std::make_unique<EmptyDataStore>();
    std::string userInfo;
    const std::string error = container_->load(userInfo);
    if (!error.empty()) {
      log(LogLevel::Error, "Unresolved error %s, %s", error.c_str(), userInfo.c_str());
      // abort() runs no destructors or exit handlers, so the log is flushed first.
      flushLog();
      std::abort();
    }
  }
  return *container_;
}

void AppDelegate::save() {
  DataStore& context = persistentContainer();
  if (!context.commitEditing()) log(LogLevel::Error, "%s:%s unable to commit editing before saving", "AppDelegate", "save");
  if (context.hasChanges()) {
    const std::string error = context.save();
    if (!error.empty()) alerts_.presentError(error);
  }
}

TerminateReply AppDelegate::applicationShouldTerminate() {
  DataStore& context = persistentContainer();
  if (isProcessing()) return TerminateReply::TerminateCancel;
  if (!context.commitEditing()) {
    log(LogLevel::Error, "%s:%s unable to commit editing to terminate", "AppDelegate", "applicationShouldTerminate:");
    return TerminateReply::TerminateCancel;
  }
  if (!context.hasChanges()) return TerminateReply::TerminateNow;
  const std::string error = context.save();
  if (error.empty()) return TerminateReply::TerminateNow;
  if (alerts_.presentError(error)) return TerminateReply::TerminateCancel;
  const int answer = alerts_.runAlert(localized("Could not save changes while quitting. Quit anyway?"),
                                      localized("Quitting now will lose any changes you have made since the last "
                                                "successful save"),
                                      {localized("Quit anyway"), localized("Cancel")});
  // Only 1001, the second button, cancels; 1000 or any other code quits and loses the unsaved
  // changes.
  return answer == kAlertSecondButtonReturn ? TerminateReply::TerminateCancel : TerminateReply::TerminateNow;
}

}  // namespace bx
