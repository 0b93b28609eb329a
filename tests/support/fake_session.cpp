/*
 * Holds posted tasks in one locked queue until drain() runs them, oldest first, on the caller's
 * thread. Box texts posted that way reach messages only then. Commands are recorded at once,
 * whether or not the write is set to succeed.
 */
#include "support/fake_session.h"

#include "platform/disk_jobs.h"

#include "protocol/commands.h"

namespace bx::test {

void FakeSession::drain() {
  // A saved clip's or dive's result comes from the disk thread: waited
  // for, so that a drain sees what a main loop would run next.
  WaitForDiskJobs();
  for (;;) {
    std::function<void()> task;
    {
      // The lock covers only the removal: the task runs after it is released, because a task may
      // call post(), which takes the same non-recursive mutex.
      std::lock_guard lock(tasksMutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

bool FakeSession::writeString(std::string_view command) {
  commands.emplace_back(command);
  return writesSucceed;
}

void FakeSession::postMessageBox(std::string text) {
  post([this, text = std::move(text)] { messageBox(text); });
}

void FakeSession::setIdentity(IdentityField field, std::string text) {
  (field == IdentityField::Model ? model : field == IdentityField::Version ? version : serialNumber) =
      std::move(text);
}

std::string FakeSession::rowText(TableId table, int row) const {
  const auto& list = rows(table);
  return row >= 0 && static_cast<size_t>(row) < list.size() ? list[static_cast<size_t>(row)].text : "";
}

int FakeSession::rowNumber(TableId table, int row) const {
  const auto& list = rows(table);
  return row >= 0 && static_cast<size_t>(row) < list.size() ? list[static_cast<size_t>(row)].number : -1;
}

void FakeSession::appendRow(TableId table, std::string text, int number, std::string filePath) {
  rows(table).push_back({std::move(text), number, std::move(filePath)});
}

void FakeSession::sendClosingDetail() {
  // Set before the callback, so that onClosingDetail already sees closingReplyPending() true and
  // linkQuietFor() false.
  closingPending = true;
  commands.emplace_back(cmd::kDetail);
  if (onClosingDetail) onClosingDetail();
}

}  // namespace bx::test
