#pragma once
// A LinkSession without a controller, a window or a port: commands are
// recorded (and fail on demand), posted tasks wait for drain(), the lists and
// messages are plain vectors. Lets a test drive one subsystem with the bytes
// of a reply and read what it did.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "protocol/link_session.h"

namespace bx::test {

class FakeSession : public LinkSession {
 public:
  struct Row {
    std::string text;
    int number;
    std::string filePath = {};  // what its download writes
    friend bool operator==(const Row&, const Row&) = default;
  };

  // Runs posted tasks (and those they post) until none is left.
  void drain();

  bool writeString(std::string_view command) override;
  bool portReady() const override { return portIsReady; }
  void Reconnect() override { events.push_back("Reconnect"); }
  bool deviceExists() const override { return deviceAttached; }

  // Also called by the disk thread (a WAV finished, a dive saved).
  void post(std::function<void()> task) override {
    std::lock_guard lock(tasksMutex_);
    tasks_.push_back(std::move(task));
  }
  void onMain(std::function<void()> task) override { post(std::move(task)); }
  void messageBox(const std::string& text) override { messages.push_back(text); }
  void postMessageBox(std::string text) override;

  void timer1Start() override { timer1Running = true; }
  void stopTimer1() override { timer1Running = false; }

  void linkChanged() override { events.push_back("linkChanged"); }
  void showProgress(bool shown) override { record("showProgress", shown); }
  void setProgress(double percent) override { progress.push_back(percent); }
  void setProgressStatus(const std::string& text) override { events.push_back("setProgressStatus(" + text + ")"); }
  void setIdentity(IdentityField field, std::string text) override;
  void showConnectedLayout() override { events.push_back("showConnectedLayout"); }
  void showDisconnected() override { events.push_back("showDisconnected"); }
  void linkFailed(const char* reasonKey) override { events.push_back(std::string("linkFailed:") + reasonKey); }
  void instrumentGone() override { events.push_back("instrumentGone"); }
  void replyTimedOut() override { events.push_back("replyTimedOut"); }

  int rowCount(TableId table) const override { return static_cast<int>(rows(table).size()); }
  std::string rowText(TableId table, int row) const override;
  int rowNumber(TableId table, int row) const override;
  void clearRows(TableId table) override { rows(table).clear(); }
  void appendRow(TableId table, std::string text, int number, std::string filePath) override;
  void reloadRows(TableId) override {}
  int selectedRow(TableId table) const override { return table == TableId::Voice ? voiceSelected : logSelected; }
  void selectRow(TableId table, int row) override { (table == TableId::Voice ? voiceSelected : logSelected) = row; }

  SharedState& state() override { return sharedState; }
  bool CreateFolder() override { return true; }
  void notifyDownloadEnded(const DownloadOutcome& outcome) override { outcomes.push_back(outcome); }
  void DownloadVoiceData() override { events.push_back("DownloadVoiceData"); }

  void sendClosingDetail() override;
  bool closingReplyPending() const override { return closingPending; }
  bool linkAtRest() const override { return atRest; }
  bool linkQuietFor(WaitingAction, std::function<void()>) override { return !closingPending; }

  std::vector<Row>& rows(TableId table) { return table == TableId::Voice ? voiceRows : logRows; }
  const std::vector<Row>& rows(TableId table) const { return table == TableId::Voice ? voiceRows : logRows; }

  SharedState sharedState;
  bool writesSucceed = true;
  bool portIsReady = true;
  bool deviceAttached = true;
  bool closingPending = false;
  bool atRest = true;
  bool timer1Running = false;
  int voiceSelected = -1;
  int logSelected = -1;
  std::vector<std::string> commands;
  std::vector<std::string> messages;
  std::vector<std::string> events;
  std::vector<double> progress;
  std::vector<Row> voiceRows;
  std::vector<Row> logRows;
  std::vector<DownloadOutcome> outcomes;
  std::string model, version, serialNumber;
  // Called as the closing "#detail" goes out: what the link looks like then.
  std::function<void()> onClosingDetail;

 private:
  void record(const char* name, bool on) { events.push_back(std::string(name) + (on ? "(on)" : "(off)")); }
  std::mutex tasksMutex_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace bx::test
