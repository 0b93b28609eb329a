#pragma once
// The 1-second driver tick: it moves identification and the automatic index
// load one step at a time (one command outstanding), notices an instrument
// that went away while idle, and starts a scheduled voice retry.
namespace bx {

class LinkSession;

class DriverTick {
 public:
  explicit DriverTick(LinkSession& session) : c_(session) {}

  // Main thread, once a second.
  void timer2Call();

 private:
  LinkSession& c_;
};

}  // namespace bx
