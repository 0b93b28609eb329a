#pragma once
// The BX340 simulator: answers on a pty master as the instrument does on its
// USB serial port. The host opens slavePath() like any serial node.
//
// Commands end in CR LF. A text reply ("#kind", "#detail", "#gser", "vi",
// "lh", "#cdcwait") goes out in one write; clips ("vh"/"vr") and dive blocks
// ("lp") go out in chunks. "vh" waits for one "vx" per 2040-byte chunk beyond
// a small window; "vr" streams. Commands keep being read while a stream runs:
// any known command other than "vx" ends it. Unknown commands are ignored.
//
// One session after another: the simulator holds the slave open itself, so
// a host may close the port and open it again (each open is a new session;
// clearing its own exclusive mode on close is the host's business). hangUp()
// and a hang-up fault close the pty as a pulled cable does; start() again
// makes a new pty, which is how a library user "replugs" the instrument.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/content.h"

namespace bx::sim {

// Faults of voice transfers. Attempts are counted per recording number from
// start() or the last setConfig(); "the first M attempts" are attempts 0..M-1.
struct VoiceFaults {
  int64_t stallAfterBytes = -1;  // >= 0: stop sending after this many bytes...
  int stallAttempts = 1;         // ...on the first M attempts of a recording
  int64_t shortfallBytes = 0;    // > 0: send this many bytes fewer...
  int shortfallAttempts = 1;     // ...on the first M attempts of a recording
  int64_t extraBytes = 0;        // append this many bytes (more audio) to every clip
  bool ignoreCdcwait = false;    // no answer to "#cdcwait" (the level is not taken)
  int64_t hangUpAfterBytes = -1; // >= 0: close the master after this many clip bytes
};

// Faults of dive log blocks.
struct DiveFaults {
  int64_t extraBytes = 0;         // bytes after the block, in the write of its last chunk
  int64_t hangUpAfterBytes = -1;  // >= 0: close the master after this many block bytes
  int profileSizeField = -1;      // >= 0: header profile_size only (e.g. 505, 513)
};

// A scripted fault on one command. Faults compose: every fault that matches
// a request applies to it, together with the older switches above.
//
// `command` names a command ("#detail", "lp", "#cdcwait", "vh") or a whole
// command line ("lp000003"). Matching requests are counted per fault, from 1,
// since the Instrument was made or last given a Config, across start() again:
// a fault on one request fires once, and a replug after it meets a sound
// instrument. The fault applies to request
// `request` only, to every request when `request` is 0, and to `request` and
// every later one when `andLater` is set. In a session the first "#detail" is
// identification's; the closing "#detail" after an index load or a transfer
// is the second and later ones ({"#detail", 2, true}). Reconnect identifies
// again, so its "#detail" counts too.
struct CommandFault {
  enum class Action {
    Silence,      // received, never answered (a running stream goes on)
    HangUp,       // close the pty when the command arrives
    Reply,        // send `bytes` instead of the reply, in one write ("" = nothing)
    StallAfter,   // send the first `count` bytes of the reply, then nothing more
    HangUpAfter,  // send the first `count` bytes of the reply, then close the pty
    Append,       // send `bytes` right after the reply (a block or clip grows)
    Unsolicited,  // send `bytes` `count` ms after the command arrived, unasked
  };
  std::string command;
  int request = 0;
  bool andLater = false;
  Action action = Action::Silence;
  int64_t count = 0;
  std::vector<uint8_t> bytes;

  static CommandFault text(std::string command, int request, Action action, const std::string& bytes);
};

struct Config {
  // Identification. The detail and gser replies are built from the version
  // and serial number unless a reply text is given (another model, malformed).
  std::string kindReply = "OK BX340CS\r\n";
  std::string firmwareVersion = "V1.180";  // "V1.170": no "vx" acknowledgements on the host
  std::string serialNumber = "00123456";
  std::optional<std::string> detailReply;
  std::optional<std::string> gserReply;

  // Content. The defaults are dated relative to referenceDate (today); use
  // Config::forDate() for content relative to another day.
  Date referenceDate = Date::today();
  VoiceRing ring;
  std::vector<VoiceClip> clips = defaultVoiceClips(referenceDate);
  std::vector<Dive> dives = defaultDives(referenceDate);
  std::map<int, DiveBlock> rawBlocks;  // served as is for "lp" of that log number

  // Pacing.
  int64_t bytesPerSecond = 1000000;  // about full-speed USB; 0 = unlimited
  size_t streamChunkBytes = 65280;   // "vr" write size (smaller when throttled)
  int ackWindowChunks = 4;           // "vh": chunks sent ahead of their "vx"
  int waitLevelPauseMicros = 0;      // pause per voice chunk = wait level x this
  size_t blockChunkBytes = 1024;     // "lp" write size
  int blockChunkPauseMicros = 0;     // pause between "lp" chunks

  // Command faults. An entry names a command ("#kind", "vh", "lp") or a whole
  // command line ("lp000003").
  std::set<std::string> silentCommands;  // received, never answered
  std::set<std::string> hangUpOn;        // close the master when it arrives
  VoiceFaults voice;
  DiveFaults dive;
  std::vector<CommandFault> faults;

  static Config forDate(Date reference);
  static Config forTrip(Date reference = Date::today());  // tripContent(reference)
  std::string detailText() const;  // "OK V1.180 BX340 240301 JPN R2\r\n" unless replaced
  std::string gserText() const;    // "OK 01 BX340 00123456 00\r\n" unless replaced
};

class Instrument {
 public:
  explicit Instrument(Config config = {});
  ~Instrument();  // stops and closes
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  // New pty (raw slave, held open so master reads never fail), worker thread.
  bool start(std::string& error);
  const std::string& slavePath() const;
  // Close the master now: a blocked read on the slave fails (EIO), then reads
  // 0 with POLLHUP. stop() does the same; start() may be called again after.
  void hangUp();
  void stop();
  bool running() const;  // false after stop, hangUp or a hang-up fault

  // The trace of the host's commands. commands(): the latest
  // kTracedCommands command lines other than the acknowledgement "vx",
  // oldest first, without CR LF; commandCount(): all of those ever received
  // (commands().size() until the trace is full); ackCount(): the "vx" lines.
  static constexpr size_t kTracedCommands = 1000;
  std::vector<std::string> commands() const;
  size_t commandCount() const;
  size_t ackCount() const;
  bool waitForCommandCount(size_t n, int timeoutMs) const;
  bool waitForAckCount(size_t n, int timeoutMs) const;
  int waitLevel() const;  // last "#cdcwait" level taken

  // What the host should end up with.
  size_t clipSize(int recordingNumber) const;  // 0 if no such recording
  std::vector<uint8_t> clipBytes(int recordingNumber) const;
  std::array<uint8_t, 4096> diveBlock(int logNumber) const;  // 0xFF for an unknown log
  std::string voiceIndexReply() const;
  HistoryRecord historyReply() const;

  void setConfig(const Config& config);  // takes effect at the next command
  Config config() const;

  // Optional, set before start(): one line per command and per reply (--verbose).
  void setTrace(std::function<void(const std::string&)> trace);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The parts of the simulator's answers that depend only on the content.
std::array<uint8_t, 4096> diveBlockFor(const Config& config, int logNumber);
HistoryRecord historyRecordFor(const Config& config);
size_t clipSizeFor(const Config& config, int recordingNumber);

}  // namespace bx::sim
