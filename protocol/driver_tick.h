#pragma once
// The 1-second driver tick: it moves identification and the automatic index
// load one step at a time (one command outstanding), notices an instrument
// that went away in any phase, starts a scheduled voice retry, and gives up
// on a reply that stopped coming.
namespace bx {

class LinkSession;

class DriverTick {
 public:
  // Ticks without progress while a reply is awaited before the wait ends.
  static constexpr int kReplyTimeoutTicks = 5;

  explicit DriverTick(LinkSession& session) : c_(session) {}

  // Main thread, once a second.
  void timer2Call();

 private:
  // What moves while a reply arrives: the state, the payload type, the dive
  // being walked and the bytes of its block so far.
  struct Progress {
    int status = -1;
    int payload = -1;
    int logNumber = -1;
    int blockLength = -1;
    int logMode = -1;
    bool operator==(const Progress&) const = default;
  };

  // True when the link waits for the instrument to answer or to go on.
  bool awaitingReply() const;
  // True when the wait has just been given up.
  bool watchReply();

  LinkSession& c_;
  Progress lastProgress_;
  int ticksWithoutProgress_ = 0;
};

}  // namespace bx
