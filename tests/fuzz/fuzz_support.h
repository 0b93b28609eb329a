#pragma once
// What the fuzz harnesses share: a reader over the input, a scratch
// Downloads folder, the invariants every harness checks (files only in the
// log and voice folders under their name patterns, WAV headers that match
// the file, commands the instrument can mean, log lines without raw control
// characters), and the real controller on a pty whose far end nobody
// answers: the harness plays the instrument by handing device bytes to the
// receive loop's dispatch itself.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/view_controller.h"
#include "fake/recording_window.h"
#include "platform/manual_loop.h"
#include "protocol/receive_loop.h"

namespace bx::fuzz {

// Reads the input front to back; past its end every read gives zeros.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  size_t left() const { return size_ - at_; }
  uint8_t byte();
  uint16_t u16();
  std::vector<uint8_t> bytes(size_t n);  // at most n
  std::string text(size_t n);
  std::vector<uint8_t> rest();

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Stops the process with the broken invariant (libFuzzer keeps the input).
[[noreturn]] void fail(const std::string& what);
inline void check(bool holds, const std::string& what) {
  if (!holds) fail(what);
}

// Sends every log line through the check below; harnesses install it once.
void checkLogLines();
// No C0, DEL or UTF-8 C1 control character: what reaches a terminal raw.
bool printable(const std::string& text);

// A folder for this process, emptied by reset().
class Scratch {
 public:
  static Scratch& instance();
  const std::string& path() const { return path_; }
  void reset();

 private:
  Scratch();
  ~Scratch();
  std::string path_;
};

// Every file under downloads is the raw voice file, a CSV in log/ or a WAV in
// voice/, each named by its pattern; every WAV's header matches its size.
void checkDownloads(const std::string& downloads);
void checkWavFile(const std::string& path);
bool csvFileName(const std::string& name);
bool wavFileName(const std::string& name);

// Splits what the host wrote into command lines and checks each is one the
// instrument knows; returns them.
std::vector<std::string> checkCommands(const std::string& written);
// The log numbers of the "lp" commands among them.
std::set<int> logRequests(const std::vector<std::string>& commands);

// The real controller, a recording window and virtual time, its port open on
// a pty: one of each for the whole process, since a new controller per input
// (a tty open, a receive thread started and joined) cost milliseconds, most
// of an input's time. Each input starts it afresh: whatever an earlier input
// left running is stopped, the state, lists and folders are as a new
// controller has them; then finish() checks the invariants.
class ControllerRig {
 public:
  ControllerRig();
  ViewController& controller() { return *shared().controller; }
  ManualLoop& loop() { return shared().loop; }
  RecordingWindow& window() { return shared().window; }
  // Device bytes, as one read.
  void receive(const std::vector<uint8_t>& bytes);
  // Checks files, commands and that every log row came from an "lp" asked
  // for; returns the commands.
  std::vector<std::string> finish();
  // True while a clip, a dive log block or a reply is still awaited.
  bool transferInFlight();
  // After the input the instrument either goes silent or (streaming) keeps
  // sending bytes of fill at its full pace, an acknowledgement window per
  // 0.1 s tick, for ever. Either way what is in flight must end within
  // kEndTicks: the watchdogs, retries and give-ups all have their bounds.
  static constexpr int kEndTicks = 1500;
  void checkTransferEnds(bool streaming, uint8_t fill = 0);

 private:
  struct Shared {
    Shared();
    ManualLoop loop;
    RecordingWindow window;
    std::unique_ptr<ViewController> controller;
    // The harness's receive loop: the controller's own waits on the pty,
    // where no byte ever arrives, so the two never share a reply.
    SerialPort unopened{{}};
    std::unique_ptr<ReceiveLoop> receiveLoop;
  };
  static Shared& shared();
  // Ends what an earlier input left in flight and empties the state.
  void startAfresh();
  std::string drainCommands();

  std::string written_;
};

// A controller harness's input with the rig it drives; unpacked at the
// top of each harness as `auto& [in, rig, c, s] = run;`.
struct ControllerRun {
  ControllerRun(const uint8_t* data, size_t size) : in(data, size), c(rig.controller()), s(c.engine()) {}
  FuzzInput in;
  ControllerRig rig;
  ViewController& c;
  LinkEngine& s;
};

// The states and payload types a reply can meet, for harnesses that pick one.
int protocolStateFrom(uint8_t pick);
int payloadTypeFrom(uint8_t pick);

}  // namespace bx::fuzz
