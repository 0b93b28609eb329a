#pragma once
// The one owner of the link, on the main thread: the protocol state, the
// payload the receive thread frames next, the automatic index load, the
// reply watchdog, the closing "#detail" wait, the actions that wait for the
// link and the port generation. Its inputs are the frames the receive
// thread posts, the ticks, the port opened or closed, the registry's count
// and the user's requests; its outputs are the commands it sends, the
// snapshot, the list changes and one Outcome per download. The subsystems
// (the clip transfer, the dive walk, the voice index and dive readers) hold
// their own data and say what comes next; the engine does it.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "divelog/dive_index_walk.h"
#include "platform/disk_jobs.h"
#include "platform/main_loop.h"
#include "protocol/link_state.h"
#include "protocol/list_id.h"
#include "protocol/receive_loop.h"
#include "session/data_paths.h"
#include "session/link_snapshot.h"
#include "session/outcome.h"
#include "voice/clip_transfer.h"
#include "voice/voice_index.h"

namespace bx {

// What the engine tells its front end, on the main thread.
class LinkEngineListener {
 public:
  virtual ~LinkEngineListener() = default;
  // An event the engine handled on its own (a timer) is over: the snapshot
  // may have changed.
  virtual void eventHandled() = 0;
  virtual void message(const std::string& text) = 0;
  virtual void listCleared(TableId table) = 0;
  // The voice list is replaced by these rows.
  virtual void UpdateVoiceIndex(std::vector<ListRow> rows) = 0;
  // A row of the dive walk.
  virtual void AddDiveLogIndex(ListRow row) = 0;
  // The dive walk read its last block.
  virtual void diveWalkEnded() = 0;
  virtual void downloadEnded(const Outcome& outcome) = 0;
  // The instrument identified itself (the serial number is in).
  virtual void identified(const Identity& identity) = 0;
  // The current port's receive loop ended: the link is lost.
  virtual void portLost() = 0;
};

class LinkEngine : private ReceiveSink {
 public:
  struct Hooks {
    // Queues one command on the port (any thread); false when refused.
    std::function<bool(std::string_view)> send;
    // A port is open and its receive thread runs.
    std::function<bool()> portReady;
    // A port is open (its descriptor), running or not.
    std::function<bool()> portOpen;
    // The registry counts the instrument attached.
    std::function<bool()> deviceAttached;
    // Any thread: runs the task on the main thread later, never after the
    // owner is gone, and tells the front end once it ran.
    std::function<void(std::function<void()>)> post;
  };

  // Ticks without progress while a reply is awaited before the wait ends.
  static constexpr int kReplyTimeoutTicks = 5;
  static constexpr int kClosingReplyMs = 500;
  // What the user is told when a command could not be written.
  static constexpr const char* kPowerOff = "Benthovox power is off";

  LinkEngine(MainLoop& loop, Hooks hooks, LinkEngineListener& listener);
  ~LinkEngine() override;
  LinkEngine(const LinkEngine&) = delete;
  LinkEngine& operator=(const LinkEngine&) = delete;

  // ---- what the receive thread reads and where it hands its frames
  const PayloadExpectation& payloadExpectation() const { return expected_; }
  ReceiveSink& receiveSink() { return *this; }

  // ---- inputs
  // The 1-second driver tick.
  void timer2Call();
  // Any thread, before a port is opened: its receive loop will carry this
  // generation.
  int nextPortGeneration() { return portGeneration_.fetch_add(1) + 1; }
  int portGeneration() const { return portGeneration_.load(); }
  // A port of this generation was opened; it is identified as the first one
  // was.
  void portOpened(int generation);
  // The power-on message before the lists are laid out: what the port is
  // doing, or why it could not be opened.
  void portNotice(std::string text) { portNotice_ = std::move(text); }
  // A port is being opened: the identity of the last one is forgotten.
  void portOpening();
  // The receive loop of the port of this generation ended.
  void receiveLoopEnded(int generation);
  void setPaths(DataPaths paths) { paths_ = std::move(paths); }
  const DataPaths& paths() const { return paths_; }
  // yyyymmdd: the oldest day the lists show.
  void setSearchDate(int yyyymmdd) { searchDate_ = yyyymmdd; }
  int searchDate() const { return searchDate_; }

  // ---- user requests
  // Identified and nothing in flight: a download or a new range may be asked.
  bool idle() const { return status_ == CONNECTED_IDLE; }
  // A user action taken while the reply to a closing "#detail" is still due
  // (or behind other waiting actions) runs once it is in, or after half a
  // second without it. Returns false when the action was deferred, true to
  // go ahead now.
  bool quietFor(WaitingAction action, std::function<void()> run);
  // Starts identification again on the open port; with none open, only says
  // so in the log.
  void Reconnect();
  // The user's Reconnect: the link is dropped and identified again.
  void reconnectPressed();
  // Both lists are read again for the search range.
  void reloadIndexes();
  // The clip at this place of the index reply (the row's number), as the
  // row reads.
  void DownloadVoiceData(int position, const std::string& rowText, int row);
  // The dive with this log number; false when the instrument no longer
  // holds it.
  bool downloadDive(int logNumber);
  // Closes a transfer: "#detail", whose reply the next command waits for.
  void sendClosingDetail();
  // The batch shows its dives' count on the bar.
  void showProgress(bool shown);
  void setProgress(double percent);

  // ---- outputs
  LinkSnapshot snapshot() const;
  // Idle, no index load, no transfer, no reply due: a command may go out now.
  bool linkAtRest() const;
  // A voice clip is being fetched from an attached instrument: quitting
  // now would leave a partial raw file.
  bool processingNow() const;
  bool closingReplyPending() const { return closingReplyPending_; }
  bool waitingActions() const { return !waitingActions_.empty(); }
  bool isTimer1Running() const { return timer1_ != 0; }
  // The link cannot carry a transfer: failed, gone, or no port.
  bool linkGone() const;

  // ---- for harnesses that start a flow at a given step (fuzzers,
  // benchmarks): the values the flows leave, set directly.
  void placeAt(SerialPortStatus status) { enter(status); }
  void placePayload(ReceiveDataType payload) { expect(payload); }
  void placeAutoIndex(bool on) { autoIndexUpdate_ = on; }
  void placeAckMode(bool on) { voiceAckMode_ = on; }
  // Everything back to what a new engine holds (the port generation and
  // the paths aside); the lists are told they are empty.
  void reset();

  // ---- read-only views for tests and tools
  SerialPortStatus status() const { return status_; }
  bool autoIndexUpdate() const { return autoIndexUpdate_; }
  bool voiceAckMode() const { return voiceAckMode_; }
  bool diveDownloadInFlight() const { return logTransferMode_ == kLogTransferDownload; }
  LogTransferMode logTransferMode() const { return logTransferMode_; }
  const ClipTransfer& clip() const { return clip_; }
  ClipTransfer& clip() { return clip_; }
  VoiceRing voiceRing() const { return ring_; }
  const VoiceIndexElements& voiceIndexElements() const { return voiceIndex_; }
  int divesHeld() const { return walk_.divesHeld(); }
  // Bytes of the dive block so far, as the receive thread last told.
  int diveBlockBytes() const { return blockBytes_; }
  // The log the dive walk asks for next.
  int diveWalkPosition() const { return walk_.logNumber(); }

 private:
  // ReceiveSink: called on the receive thread; all but the clip bytes are
  // posted to the main thread.
  void textReply(std::string bytes) override;
  void voiceIndex(std::string bytes) override;
  void clipBytes(const uint8_t* bytes, size_t size) override;
  void logHistory(const std::array<uint8_t, 32>& record) override;
  void blockProgress(int bytesSoFar) override;
  void logBlock(std::vector<uint8_t> block) override;

  // The one place the protocol state and the payload expectation change.
  void enter(SerialPortStatus status);
  void expect(ReceiveDataType payload);

  bool send(std::string_view command);
  void post(std::function<void()> task);
  void postMessage(std::string text);
  void message(const std::string& text);

  // Identification (main thread).
  void replyReceived(const std::string& bytes);
  void kindReply(std::string_view bytes);
  void detailReply(std::string_view text);
  void gserReply(std::string_view text);
  void otherReply(std::string_view text);
  void identificationRefused(const char* reasonKey);

  // The tick's watch of a reply that stopped coming.
  bool awaitingReply() const;
  bool watchReply();
  void replyTimedOut();

  // The link failing.
  void linkFailed(const char* reasonKey);
  void instrumentGone();
  void enterFailedState();
  void endTransfersInFlight(const char* messageKey);
  void showConnectedLayout();

  // The closing "#detail" and the actions that wait for it.
  void armClosingReplyTimer();
  void closingReplySettled();
  void runWaitingActions();

  // Voice (link_engine_voice.cpp).
  void voiceIndexReceived(const std::string& bytes);
  void rebuildVoiceList();
  void timer1Start();
  void stopTimer1();
  void timer1Call();
  void clipComplete();
  bool sendWaitLevel();
  void cdcwaitReply(std::string_view text);
  void clipEndedUnsaved(std::string reason = {});
  void giveUp(const char* messageKey);
  void powerOff();
  void retryClip();

  // Dives (link_engine_dives.cpp).
  void historyReceived(const std::array<uint8_t, 32>& record);
  void blockReceived(const std::vector<uint8_t>& block);
  void walkBlockReceived(const std::vector<uint8_t>& block);
  void diveBlockReceived(const std::vector<uint8_t>& block);
  void requestBlock(int logNumber);
  void endOfWalk();
  void endAutomaticLoad(bool closingDetail);

  MainLoop& loop_;
  Hooks hooks_;
  LinkEngineListener& listener_;

  SerialPortStatus status_ = SERIAL_PORT_INITIAL;
  PayloadExpectation expected_;
  std::atomic<int> portGeneration_{0};
  // The index load that follows identification (and a new range) runs.
  bool autoIndexUpdate_ = false;
  bool voiceAckMode_ = false;
  LogTransferMode logTransferMode_ = kLogTransferIndex;
  // Bytes of the dive block so far, as the receive thread last told.
  int blockBytes_ = 0;
  DataPaths paths_;
  int searchDate_ = 0;

  // The watchdog: what moves while a reply arrives.
  struct Progress {
    int status = -1;
    uint32_t payload = 0;
    int logNumber = -1;
    int blockBytes = -1;
    int logMode = -1;
    bool operator==(const Progress&) const = default;
  };
  Progress lastProgress_;
  int ticksWithoutProgress_ = 0;

  // The closing "#detail": due from its send until its CR LF is in.
  bool closingReplyPending_ = false;
  std::string closingReply_;
  MainLoop::TimerId closingReplyTimer_ = 0;
  struct Waiting {
    WaitingAction action;
    std::function<void()> run;
  };
  std::deque<Waiting> waitingActions_;
  bool runningWaitingAction_ = false;

  // What the snapshot shows beside the state.
  Identity identity_;
  bool gone_ = false;  // the instrument went away (rather than failed)
  bool listsLayout_ = false;
  bool disconnectShown_ = true;
  std::string portNotice_;
  std::string failureReason_;
  ProgressView progress_;
  // While the transfers a lost link cut short are ended: the text id they
  // end with instead of the plain failure.
  std::string lossMessageId_;

  // Voice.
  VoiceIndexElements voiceIndex_;
  VoiceRing ring_;
  ClipTransfer clip_;
  int clipPosition_ = -1;
  std::string clipRowText_;
  int clipRow_ = -1;
  MainLoop::TimerId timer1_ = 0;

  // Dives.
  DiveIndexWalk walk_;
  DiskJobs diveSaves_;  // a downloaded dive's CSV, saved off this thread
};

}  // namespace bx
