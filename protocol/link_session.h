#pragma once
// What the link subsystems (identification, driver tick, voice index and
// download, dive log index and download) need of the session that owns the
// link: the serial channel, the main thread, messages, the timer they own,
// the controls they switch, the two index lists, the shared state and the
// folders. The window controller implements it; tests use a small fake.
//
// Unless noted, calls are made on the main thread. The ones marked "any
// thread" post themselves there.
#include <functional>
#include <string>
#include <string_view>

#include "protocol/list_id.h"
#include "protocol/shared_state.h"

namespace bx {

// What a download came to, for front ends that wait on it (the batch, the
// command line).
struct DownloadOutcome {
  enum Kind { Voice, Log } kind = Voice;
  bool saved = false;
  std::string path;  // the file written, when saved
  // Why it was not saved, as the user is told (with what the operating
  // system said, when it said something); "" when no reason was given.
  std::string reason;
};

// The user actions that wait while the link is not at rest, each under its
// own name: pressed again it keeps its place, another one queues behind.
enum class WaitingAction { Reconnect, SearchRange, DownloadVoice, DownloadLog, Batch };

// The fields of the instrument's identity, shown beside the model picture.
enum class IdentityField { Model, Version, SerialNumber };

class LinkSession {
 public:
  virtual ~LinkSession() = default;

  // ---- serial channel (any thread)
  virtual bool writeString(std::string_view command) = 0;
  // True while a port is open and its receive thread runs.
  virtual bool portReady() const = 0;
  // Starts identification again on the open port (main thread).
  virtual void Reconnect() = 0;
  // The registry's view: non-zero while the instrument is attached.
  virtual bool deviceExists() const = 0;

  // ---- main thread
  // Thread-safe; the task runs later on the main thread, and never after the
  // session is gone.
  virtual void post(std::function<void()> task) = 0;
  // Runs now on the main thread, or posts there.
  virtual void onMain(std::function<void()> task) = 0;
  virtual void messageBox(const std::string& text) = 0;
  // Any thread: shows the message on the main thread.
  virtual void postMessageBox(std::string text) = 0;

  // ---- the voice watchdog, 0.1 s (main thread)
  virtual void timer1Start() = 0;
  virtual void stopTimer1() = 0;

  // ---- the front end (any thread): the link moved (its state, a list, an
  // identity field); the front end reads the snapshot again on the main
  // thread and switches its controls from it.
  virtual void linkChanged() = 0;
  // Main thread: the progress bar of the voice download.
  virtual void showProgress(bool shown) = 0;
  virtual void setProgress(double percent) = 0;
  // Main thread: a note beside the progress (a retry under way); "" clears it.
  virtual void setProgressStatus(const std::string& text) = 0;
  // Any thread: a field of the instrument's identity is known.
  virtual void setIdentity(IdentityField field, std::string text) = 0;
  // Main thread: the port is open; the lists replace the power-on picture.
  virtual void showConnectedLayout() = 0;
  // Main thread: the instrument is gone; "Disconnect" is shown.
  virtual void showDisconnected() = 0;

  // ---- the link failing
  // Any thread: identification failed on an open port (a reply that does
  // not fit, another model). The window says why (reasonKey, a text id),
  // the controls go off and Reconnect stays on, since the port is open.
  virtual void linkFailed(const char* reasonKey) = 0;
  // Main thread: the instrument went away at any phase (the registry counts
  // it gone, or its port hung up): transfers end with their failure message,
  // "Disconnect" is shown and everything waits for it to be plugged in again.
  virtual void instrumentGone() = 0;
  // Main thread: the reply the link waits for has not come for a while.
  virtual void replyTimedOut() = 0;

  // ---- the two index lists (main thread): row texts with the instrument's
  // number of each row (voice: index position, log: log number).
  virtual int rowCount(TableId table) const = 0;
  virtual std::string rowText(TableId table, int row) const = 0;
  // -1 when the row is not in the list.
  virtual int rowNumber(TableId table, int row) const = 0;
  // Empties the list and reloads its view.
  virtual void clearRows(TableId table) = 0;
  // Adds a row with the path its download writes ("" when none can be
  // named); the view is reloaded by reloadRows.
  virtual void appendRow(TableId table, std::string text, int number, std::string filePath) = 0;
  virtual void reloadRows(TableId table) = 0;
  virtual int selectedRow(TableId table) const = 0;
  virtual void selectRow(TableId table, int row) = 0;

  // ---- state, folders, outcomes
  virtual SharedState& state() = 0;
  // Makes sure the data folders exist (main thread); false after telling the
  // user.
  virtual bool CreateFolder() = 0;
  // Any thread: a download ended (delivered on the main thread).
  virtual void notifyDownloadEnded(const DownloadOutcome& outcome) = 0;
  // Main thread: the driver tick asks for the voice download it scheduled.
  virtual void DownloadVoiceData() = 0;

  // ---- the link at rest
  // Any thread: sends the closing "#detail" and marks its reply pending.
  virtual void sendClosingDetail() = 0;
  virtual bool closingReplyPending() const = 0;
  // Main thread: idle, no index load, no transfer and no reply due; the one
  // test for "a command may go out now".
  virtual bool linkAtRest() const = 0;
  // A user action taken while the reply to a closing "#detail" is still due
  // runs once it is in, or after half a second without it. Returns false
  // when the action was deferred, true to go ahead now.
  virtual bool linkQuietFor(WaitingAction action, std::function<void()> retry) = 0;
};

}  // namespace bx
