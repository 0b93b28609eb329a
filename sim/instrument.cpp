#include "sim/instrument.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>

namespace bx::sim {

// ---- Content answers --------------------------------------------------------

Config Config::forDate(Date reference) {
  Config c;
  c.referenceDate = reference;
  c.clips = defaultVoiceClips(reference);
  c.dives = defaultDives(reference);
  return c;
}

Config Config::forTrip(Date reference) {
  Config c;
  c.referenceDate = reference;
  Trip trip = tripContent(reference);
  c.clips = std::move(trip.clips);
  c.dives = std::move(trip.dives);
  return c;
}

std::string Config::detailText() const {
  return detailReply ? *detailReply : "OK " + firmwareVersion + " BX340 240301 JPN R2\r\n";
}

CommandFault CommandFault::text(std::string command, int request, Action action, const std::string& bytes) {
  CommandFault f;
  f.command = std::move(command);
  f.request = request;
  f.action = action;
  f.bytes.assign(bytes.begin(), bytes.end());
  return f;
}

std::string Config::gserText() const { return gserReply ? *gserReply : "OK 01 BX340 " + serialNumber + " 00\r\n"; }

std::array<uint8_t, 4096> diveBlockFor(const Config& config, int logNumber) {
  if (auto it = config.rawBlocks.find(logNumber); it != config.rawBlocks.end()) return it->second;
  for (const Dive& dive : config.dives) {
    if (dive.logNumber == logNumber) return encodeDiveBlock(dive, config.dive.profileSizeField);
  }
  DiveBlock erased;
  erased.fill(0xFF);  // what unwritten log memory reads as
  return erased;
}

HistoryRecord historyRecordFor(const Config& config) {
  std::set<int> logs;
  for (const Dive& dive : config.dives) {
    if (dive.logNumber >= 0) logs.insert(dive.logNumber);
  }
  for (const auto& [number, block] : config.rawBlocks) {
    if (number >= 0) logs.insert(number);
  }
  const uint32_t highestPlusOne = logs.empty() ? 0 : static_cast<uint32_t>(*logs.rbegin()) + 1;
  return historyRecord(static_cast<uint16_t>(highestPlusOne), static_cast<uint16_t>(logs.size()), highestPlusOne);
}

size_t clipSizeFor(const Config& config, int recordingNumber) {
  if (recordingNumber < 0 || static_cast<size_t>(recordingNumber) >= config.clips.size()) return 0;
  return static_cast<size_t>(voiceClipSize(config.clips[static_cast<size_t>(recordingNumber)], config.ring));
}

// ---- The pty side -------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// "vh03" -> "vh", "lp000012" -> "lp", "#cdcwait 5" -> "#cdcwait".
std::string commandName(const std::string& line) {
  if (!line.empty() && line[0] == '#') return line.substr(0, line.find(' '));
  size_t i = 0;
  while (i < line.size() && std::isalpha(static_cast<unsigned char>(line[i]))) ++i;
  return line.substr(0, i);
}

bool parseNumber(std::string_view digits, long& value) {
  if (digits.empty() || digits.size() > 9) return false;
  value = 0;
  for (char c : digits) {
    if (!bx::isDecimalDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// Leading optionally signed decimal; no digits gives 0.
long leadingNumber(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long value = 0;
  while (i < text.size() && bx::isDecimalDigit(text[i]) && value < 100000000) value = value * 10 + (text[i++] - '0');
  return negative ? -value : value;
}

// A pipe with O_CLOEXEC and O_NONBLOCK on both ends, in POSIX calls only.
bool makeWakePipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
  int ends[2];
  if (::pipe(ends) != 0) return false;
  readEnd.reset(ends[0]);
  writeEnd.reset(ends[1]);
  for (const int fd : ends) {
    const int fdFlags = ::fcntl(fd, F_GETFD);
    const int statusFlags = ::fcntl(fd, F_GETFL);
    if (fdFlags < 0 || statusFlags < 0 || ::fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) != 0 ||
        ::fcntl(fd, F_SETFL, statusFlags | O_NONBLOCK) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

struct Instrument::Impl {
  // Shared with callers.
  mutable std::mutex mu;
  std::shared_ptr<const Config> config;
  std::atomic<uint64_t> generation{0};
  std::function<void(const std::string&)> trace;

  // The trace of what the host sent: the latest commands, and only a count
  // of the acknowledgements, so that a long session (hundreds of "vx" per
  // megabyte of clip) costs no more than a short one.
  mutable std::mutex commandsMu;
  mutable std::condition_variable commandsCv;
  std::deque<std::string> commands;
  size_t commandCount = 0;
  size_t ackCount = 0;

  std::string slavePath;
  UniqueFd master;
  UniqueFd slave;  // our own hold on the slave; see start()
  UniqueFd wakeRead;
  UniqueFd wakeWrite;
  std::thread thread;
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> running{false};
  std::atomic<int> waitLevel{0};

  // Worker state: touched only by the worker thread.
  struct Stream {
    bool active = false;
    bool voice = false;
    bool acked = false;
    uint64_t total = 0;     // bytes this stream sends
    uint64_t sent = 0;      // bytes handed to the pty
    uint64_t stallAt = UINT64_MAX;
    int64_t hangUpAt = -1;
    uint64_t chunks = 0;    // chunks produced
    uint64_t acks = 0;      // "vx" received
    uint64_t window = 4;
    size_t chunkBytes = kAckChunkBytes;
    int64_t rate = 0;
    std::chrono::microseconds pause{0};
    Clock::time_point start;
    Clock::time_point notBefore;
    std::shared_ptr<const ClipAudio> audio;
    uint64_t audioBytes = 0;     // the first bytes come from the audio...
    std::vector<uint8_t> block;  // ...the rest from here (a block, extra bytes)
  };

  // What the faults that match one request do to it.
  struct Effects {
    bool silent = false;
    bool hangUp = false;
    std::optional<std::vector<uint8_t>> reply;
    int64_t stallAfter = -1;
    int64_t hangUpAfter = -1;
    std::vector<uint8_t> append;
  };
  struct Later {
    Clock::time_point due;
    std::vector<uint8_t> bytes;
  };
  Stream stream;
  std::vector<uint8_t> out;
  size_t outOffset = 0;
  bool outIsStream = false;
  std::string input;
  std::map<int, int> attempts;
  std::vector<int> faultRequests;  // per Config::faults entry
  std::vector<Later> unsolicited;  // due order
  bool hangUpWhenSent = false;     // a text reply ends in a hang-up
  uint64_t seenGeneration = 0;
  std::map<int, std::shared_ptr<const ClipAudio>> audioCache;

  std::shared_ptr<const Config> snapshot() const {
    std::lock_guard<std::mutex> lock(mu);
    return config;
  }

  void note(const std::string& line) const {
    if (trace) trace(line);
  }

  void record(const std::string& line) {
    {
      std::lock_guard<std::mutex> lock(commandsMu);
      if (line == "vx") {
        ++ackCount;
      } else {
        ++commandCount;
        if (commands.size() == kTracedCommands) commands.pop_front();
        commands.push_back(line);
      }
    }
    commandsCv.notify_all();
  }

  void closeAll() {
    running = false;
    master.reset();
    slave.reset();
    wakeRead.reset();
    wakeWrite.reset();
  }

  // A hang-up discards what the host has not read yet; a fault that hangs up
  // after N bytes must deliver those N, so wait (bounded) until the host has
  // read them. Bytes written to the master are not yet in the slave's input
  // queue: the kernel moves them there later, from a work queue, and FIONREAD
  // counts only the queue. Polling the slave first runs that pending work, so
  // an empty queue afterwards means the host has the bytes. (Sampling
  // FIONREAD alone read "empty" while the bytes were still in transit, and
  // the hang-up then threw them away: the host got 0 bytes now and then.)
  void drainToHost() const {
    const auto giveUp = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < giveUp) {
      pollfd p{slave.get(), POLLIN, 0};
      if (::poll(&p, 1, 0) < 0 && errno != EINTR) return;
      int queued = 0;
      if (::ioctl(slave.get(), FIONREAD, &queued) != 0) return;
      if (queued == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void hangUpFromWorker(const char* why) {
    note(std::string("hang-up: ") + why);
    drainToHost();
    running = false;  // before the close, so a host that sees the hang-up sees this too
    master.reset();
    slave.reset();
  }

  // ---- Replies and streams ----

  void abortStream() {
    if (stream.active) note("stream ended by a new command");
    stream = Stream{};
    if (outIsStream) {
      out.clear();
      outOffset = 0;
      outIsStream = false;
    }
  }

  void queueText(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + n);
    outIsStream = false;
  }

  void queueText(const std::string& text) { queueText(text.data(), text.size()); }

  std::shared_ptr<const ClipAudio> audioFor(int recording) {
    auto& slot = audioCache[recording];
    if (!slot) slot = std::make_shared<const ClipAudio>(recording);
    return slot;
  }

  void startStream(const Config& c, bool voice, uint64_t total, int64_t hangUpAt) {
    stream = Stream{};
    stream.active = true;
    stream.voice = voice;
    stream.total = total;
    stream.hangUpAt = hangUpAt;
    stream.rate = std::max<int64_t>(0, c.bytesPerSecond);
    stream.start = Clock::now();
    stream.notBefore = stream.start;
  }

  void startVoice(const Config& c, long recording, bool acked) {
    if (recording < 0 || static_cast<size_t>(recording) >= c.clips.size()) {
      note("no such recording");
      return;
    }
    const int k = static_cast<int>(recording);
    const int attempt = attempts[k]++;
    uint64_t total = clipSizeFor(c, k);
    const VoiceFaults& f = c.voice;
    if (f.shortfallBytes > 0 && attempt < f.shortfallAttempts) {
      total -= std::min<uint64_t>(total, static_cast<uint64_t>(f.shortfallBytes));
    }
    if (f.extraBytes > 0) total += static_cast<uint64_t>(f.extraBytes);
    startStream(c, true, total, f.hangUpAfterBytes);
    if (f.stallAfterBytes >= 0 && attempt < f.stallAttempts) stream.stallAt = static_cast<uint64_t>(f.stallAfterBytes);
    stream.acked = acked;
    stream.window = static_cast<uint64_t>(std::max(1, c.ackWindowChunks));
    if (acked) {
      stream.chunkBytes = kAckChunkBytes;
    } else {
      const size_t big = std::max<size_t>(1, c.streamChunkBytes);
      stream.chunkBytes = stream.rate > 0 ? std::clamp<size_t>(static_cast<size_t>(stream.rate / 100), kAckChunkBytes, std::max(big, kAckChunkBytes)) : big;
    }
    stream.pause = std::chrono::microseconds(static_cast<int64_t>(waitLevel.load()) * std::max(0, c.waitLevelPauseMicros));
    stream.audio = audioFor(k);
    stream.audioBytes = total;
    note("clip " + std::to_string(k) + (acked ? " acknowledged, " : " streamed, ") + std::to_string(total) + " bytes (attempt " +
         std::to_string(attempt + 1) + ")");
  }

  void startBlock(const Config& c, long logNumber) {
    const DiveBlock block = diveBlockFor(c, static_cast<int>(logNumber));
    const uint64_t extra = static_cast<uint64_t>(std::max<int64_t>(0, c.dive.extraBytes));
    startStream(c, false, kDiveBlockBytes + extra, c.dive.hangUpAfterBytes);
    stream.block.assign(block.begin(), block.end());
    stream.block.resize(kDiveBlockBytes + extra, 0x00);
    stream.chunkBytes = std::max<size_t>(1, c.blockChunkBytes);
    stream.pause = std::chrono::microseconds(std::max(0, c.blockChunkPauseMicros));
  }

  // The faults of this request, and the unsolicited sends they schedule.
  Effects effectsFor(const Config& c, const std::string& line, const std::string& name) {
    Effects e;
    e.hangUp = c.hangUpOn.count(line) || c.hangUpOn.count(name);
    e.silent = c.silentCommands.count(line) || c.silentCommands.count(name);
    faultRequests.resize(c.faults.size(), 0);
    for (size_t i = 0; i < c.faults.size(); ++i) {
      const CommandFault& f = c.faults[i];
      if (f.command != line && f.command != name) continue;
      const int n = ++faultRequests[i];
      if (f.request != 0 && n != f.request && !(f.andLater && n > f.request)) continue;
      using A = CommandFault::Action;
      switch (f.action) {
        case A::Silence: e.silent = true; break;
        case A::HangUp: e.hangUp = true; break;
        case A::Reply: e.reply = f.bytes; break;
        case A::StallAfter: e.stallAfter = e.stallAfter < 0 ? f.count : std::min(e.stallAfter, f.count); break;
        case A::HangUpAfter: e.hangUpAfter = e.hangUpAfter < 0 ? f.count : std::min(e.hangUpAfter, f.count); break;
        case A::Append: e.append.insert(e.append.end(), f.bytes.begin(), f.bytes.end()); break;
        case A::Unsolicited: {
          const Later later{Clock::now() + std::chrono::milliseconds(std::max<int64_t>(0, f.count)), f.bytes};
          const auto at = std::upper_bound(unsolicited.begin(), unsolicited.end(), later.due,
                                           [](Clock::time_point due, const Later& l) { return due < l.due; });
          unsolicited.insert(at, later);
          note("unsolicited " + std::to_string(f.bytes.size()) + " bytes in " + std::to_string(f.count) + " ms");
          break;
        }
      }
    }
    return e;
  }

  // A reply in one write, cut short or followed by a hang-up as the faults say.
  // False when it hangs up before its first byte.
  bool reply(std::vector<uint8_t> bytes, const Effects& e) {
    abortStream();
    bytes.insert(bytes.end(), e.append.begin(), e.append.end());
    if (e.stallAfter >= 0 && static_cast<uint64_t>(e.stallAfter) < bytes.size()) bytes.resize(static_cast<size_t>(e.stallAfter));
    if (e.hangUpAfter >= 0) {
      if (static_cast<uint64_t>(e.hangUpAfter) < bytes.size()) bytes.resize(static_cast<size_t>(e.hangUpAfter));
      if (bytes.empty() && out.empty()) return false;
      hangUpWhenSent = true;
    }
    queueText(bytes.data(), bytes.size());
    return true;
  }

  bool reply(const std::string& text, const Effects& e) { return reply(std::vector<uint8_t>(text.begin(), text.end()), e); }

  // The faults' share of a stream that has just started.
  void shapeStream(const Effects& e) {
    if (!stream.active) return;
    if (!e.append.empty()) {
      stream.block.insert(stream.block.end(), e.append.begin(), e.append.end());
      stream.total += e.append.size();
    }
    if (e.stallAfter >= 0) stream.stallAt = std::min(stream.stallAt, static_cast<uint64_t>(e.stallAfter));
    if (e.hangUpAfter >= 0 && (stream.hangUpAt < 0 || e.hangUpAfter < stream.hangUpAt)) stream.hangUpAt = e.hangUpAfter;
  }

  // Handles one command line; false when the link was hung up.
  bool handleLine(const std::string& line) {
    // The configuration is taken before the line shows in the trace: a test
    // that sees its command traced may change the configuration for the next.
    const auto c = snapshot();
    record(line);
    note("< " + line);
    if (const uint64_t g = generation.load(); g != seenGeneration) {
      seenGeneration = g;
      attempts.clear();
      faultRequests.clear();
    }
    const std::string name = commandName(line);
    const Effects e = effectsFor(*c, line, name);
    if (e.hangUp) {
      hangUpFromWorker(line.c_str());
      return false;
    }
    if (e.silent) return true;
    if (e.reply) {
      if (reply(*e.reply, e)) return true;
      hangUpFromWorker("reply at 0 bytes");
      return false;
    }

    if (line == "vx") {
      if (stream.active && stream.acked) ++stream.acks;
      return true;
    }
    const std::string_view rest = std::string_view(line).substr(name.size());
    long number = 0;
    bool ok = true;
    if (line == "#kind") {
      ok = reply(c->kindReply, e);
    } else if (line == "#detail") {
      ok = reply(c->detailText(), e);
    } else if (line == "#gser") {
      ok = reply(c->gserText(), e);
    } else if (line == "vi") {
      ok = reply(voiceIndexText(c->clips, c->ring), e);
    } else if (line == "lh") {
      const HistoryRecord r = historyRecordFor(*c);
      ok = reply(std::vector<uint8_t>(r.begin(), r.end()), e);
    } else if (name == "#cdcwait" && rest.size() > 1 && rest[0] == ' ') {
      abortStream();
      if (!c->voice.ignoreCdcwait) {
        const long level = leadingNumber(rest.substr(1));
        waitLevel = static_cast<int>(level);
        ok = reply("cdcwait = " + std::to_string(level) + "\r\n", e);
      }
    } else if ((name == "vh" || name == "vr") && parseNumber(rest, number)) {
      abortStream();
      startVoice(*c, number, name == "vh");
      shapeStream(e);
      ok = !stream.active || stream.hangUpAt != 0;
    } else if (name == "lp" && parseNumber(rest, number)) {
      abortStream();
      startBlock(*c, number);
      shapeStream(e);
      ok = stream.hangUpAt != 0;
    }
    // Anything else is not a command of this instrument: ignored.
    if (!ok) hangUpFromWorker("reply at 0 bytes");
    return ok;
  }

  // Sends the unsolicited bytes that are due while nothing else is going out;
  // sets wakeAt to the next one still to come.
  void sendUnsolicited(Clock::time_point now, std::optional<Clock::time_point>& wakeAt) {
    if (unsolicited.empty()) return;
    if (out.empty() && unsolicited.front().due <= now) {
      note("> unsolicited");
      queueText(unsolicited.front().bytes.data(), unsolicited.front().bytes.size());
      unsolicited.erase(unsolicited.begin());
    }
    if (!unsolicited.empty() && (!wakeAt || unsolicited.front().due < *wakeAt)) wakeAt = unsolicited.front().due;
  }

  // Fills `out` with the stream's next chunk when it may go now; otherwise
  // sets wakeAt when it may go later (nothing set: waits for a command).
  void produce(Clock::time_point now, std::optional<Clock::time_point>& wakeAt) {
    Stream& s = stream;
    if (!s.active || !out.empty()) return;
    if (s.sent >= s.total) {
      s.active = false;
      note("stream complete, " + std::to_string(s.sent) + " bytes");
      return;
    }
    if (s.sent >= s.stallAt) return;                          // stalled: silent until a command
    if (s.acked && s.chunks >= s.acks + s.window) return;     // waiting for "vx"
    Clock::time_point ready = s.notBefore;
    if (s.rate > 0) {
      const auto due = std::chrono::duration<double>(static_cast<double>(s.sent) / static_cast<double>(s.rate));
      ready = std::max(ready, s.start + std::chrono::duration_cast<Clock::duration>(due));
    }
    if (ready > now) {
      wakeAt = ready;
      return;
    }
    uint64_t end = std::min(s.total, s.sent + s.chunkBytes);
    if (!s.voice && end >= kDiveBlockBytes) end = s.total;  // extra bytes ride with the last chunk
    if (s.stallAt > s.sent) end = std::min(end, s.stallAt);
    if (s.hangUpAt > static_cast<int64_t>(s.sent)) end = std::min(end, static_cast<uint64_t>(s.hangUpAt));
    const size_t n = static_cast<size_t>(end - s.sent);
    out.resize(n);
    outOffset = 0;
    outIsStream = true;
    const size_t fromAudio = s.sent < s.audioBytes ? static_cast<size_t>(std::min<uint64_t>(n, s.audioBytes - s.sent)) : 0;
    if (fromAudio > 0) s.audio->read(s.sent, out.data(), fromAudio);
    if (n > fromAudio) std::memcpy(out.data() + fromAudio, s.block.data() + (s.sent + fromAudio - s.audioBytes), n - fromAudio);
    s.sent = end;
    ++s.chunks;
  }

  // Writes what is pending; false when a hang-up fault fired.
  bool hangUpArmed() const { return hangUpWhenSent || (outIsStream && stream.hangUpAt >= 0); }

  bool flush() {
    while (outOffset < out.size()) {
      // Before a hang-up every byte must reach the host (see drainToHost). A
      // write that overfills the slave's 4095-byte input queue leaves the rest
      // in transit until the host's read makes room, and then an empty queue
      // no longer means "all read". So, with a hang-up coming, write only into
      // an empty queue and never more than it holds.
      const bool paced = hangUpArmed();
      if (paced) drainToHost();
      const size_t left = out.size() - outOffset;
      const ssize_t n = ::write(master.get(), out.data() + outOffset, paced ? std::min<size_t>(left, 2048) : left);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        note(std::string("write failed: ") + std::strerror(errno));
        out.clear();
        outOffset = 0;
        return true;
      }
      outOffset += static_cast<size_t>(n);
      if (!paced && outOffset < out.size()) return true;  // wait for room
    }
    const bool wasStream = outIsStream;
    if (!out.empty() && !wasStream) note("> " + std::to_string(out.size()) + " bytes");
    out.clear();
    outOffset = 0;
    outIsStream = false;
    if (!wasStream && hangUpWhenSent) {
      hangUpWhenSent = false;
      hangUpFromWorker("reply bytes");
      return false;
    }
    if (wasStream) {
      stream.notBefore = Clock::now() + stream.pause;
      if (stream.hangUpAt >= 0 && (stream.sent >= static_cast<uint64_t>(stream.hangUpAt) || stream.sent >= stream.total)) {
        hangUpFromWorker(stream.voice ? "clip bytes" : "block bytes");
        return false;
      }
    }
    return true;
  }

  // Reads whatever the host wrote; false when a command hung the link up.
  bool readCommands() {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(master.get(), buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
      }
      if (n == 0) return true;
      input.append(buf, static_cast<size_t>(n));
      size_t from = 0;
      for (size_t crlf; (crlf = input.find("\r\n", from)) != std::string::npos; from = crlf + 2) {
        if (!handleLine(input.substr(from, crlf - from))) return false;
      }
      input.erase(0, from);
      if (input.size() > 65536) input.clear();  // no line ending in sight: garbage
    }
  }

  void run() {
    while (!stopRequested) {
      const auto now = Clock::now();
      std::optional<Clock::time_point> wakeAt;
      produce(now, wakeAt);
      sendUnsolicited(now, wakeAt);
      if (!flush()) return;

      int timeoutMs = -1;
      if (out.empty()) {
        const bool waitingForHost =
            stream.sent < stream.total && (stream.sent >= stream.stallAt || (stream.acked && stream.chunks >= stream.acks + stream.window));
        if (wakeAt) {
          const auto left = std::chrono::duration_cast<std::chrono::microseconds>(*wakeAt - Clock::now()).count();
          timeoutMs = static_cast<int>(std::max<int64_t>(0, (left + 999) / 1000));
        } else if (stream.active && !waitingForHost) {
          timeoutMs = 0;
        }
      }
      pollfd fds[2] = {{master.get(), static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0}, {wakeRead.get(), POLLIN, 0}};
      const int r = ::poll(fds, 2, timeoutMs);
      if (r < 0 && errno != EINTR) return;
      if (fds[1].revents & POLLIN) {
        char drain[64];
        while (::read(wakeRead.get(), drain, sizeof drain) > 0) {
        }
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        if (!readCommands()) return;
      }
    }
  }
};

// ---- Instrument -----------------------------------------------------------------

Instrument::Instrument(Config config) : impl_(std::make_unique<Impl>()) {
  impl_->config = std::make_shared<const Config>(std::move(config));
}

Instrument::~Instrument() { stop(); }

bool Instrument::start(std::string& error) {
  stop();
  Impl& m = *impl_;
  auto fail = [&](const char* what) {
    error = std::string(what) + ": " + std::strerror(errno);
    m.closeAll();
    return false;
  };
  m.master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!m.master) return fail("posix_openpt");
  if (::grantpt(m.master.get()) != 0) return fail("grantpt");
  if (::unlockpt(m.master.get()) != 0) return fail("unlockpt");
  char name[256];
  if (::ptsname_r(m.master.get(), name, sizeof name) != 0) return fail("ptsname_r");
  m.slavePath = name;
  // Held open for the simulator's life, so that the master never reads EIO
  // while the host has the slave closed.
  m.slave.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!m.slave) return fail("open slave");
  termios tio{};
  if (::tcgetattr(m.slave.get(), &tio) != 0) return fail("tcgetattr");
  ::cfmakeraw(&tio);
  if (::tcsetattr(m.slave.get(), TCSANOW, &tio) != 0) return fail("tcsetattr");
  const int flags = ::fcntl(m.master.get(), F_GETFL);
  if (flags < 0 || ::fcntl(m.master.get(), F_SETFL, flags | O_NONBLOCK) != 0) return fail("fcntl");
  if (!makeWakePipe(m.wakeRead, m.wakeWrite)) return fail("pipe");

  m.stream = Impl::Stream{};
  m.out.clear();
  m.outOffset = 0;
  m.outIsStream = false;
  m.input.clear();
  m.attempts.clear();
  m.unsolicited.clear();  // meant for the old pty's host
  m.hangUpWhenSent = false;
  m.stopRequested = false;
  m.running = true;
  m.thread = std::thread([&m] { m.run(); });
  return true;
}

const std::string& Instrument::slavePath() const { return impl_->slavePath; }

void Instrument::hangUp() { stop(); }

void Instrument::stop() {
  Impl& m = *impl_;
  if (m.thread.joinable()) {
    m.stopRequested = true;
    if (m.wakeWrite) {
      const char byte = 1;
      [[maybe_unused]] ssize_t n = ::write(m.wakeWrite.get(), &byte, 1);
    }
    m.thread.join();
  }
  m.closeAll();
}

bool Instrument::running() const { return impl_->running; }

std::vector<std::string> Instrument::commands() const {
  std::lock_guard<std::mutex> lock(impl_->commandsMu);
  return {impl_->commands.begin(), impl_->commands.end()};
}

size_t Instrument::commandCount() const {
  std::lock_guard<std::mutex> lock(impl_->commandsMu);
  return impl_->commandCount;
}

size_t Instrument::ackCount() const {
  std::lock_guard<std::mutex> lock(impl_->commandsMu);
  return impl_->ackCount;
}

bool Instrument::waitForCommandCount(size_t n, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(impl_->commandsMu);
  return impl_->commandsCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return impl_->commandCount >= n; });
}

bool Instrument::waitForAckCount(size_t n, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(impl_->commandsMu);
  return impl_->commandsCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return impl_->ackCount >= n; });
}

int Instrument::waitLevel() const { return impl_->waitLevel; }

size_t Instrument::clipSize(int recordingNumber) const { return clipSizeFor(*impl_->snapshot(), recordingNumber); }

std::vector<uint8_t> Instrument::clipBytes(int recordingNumber) const {
  const size_t size = clipSize(recordingNumber);
  if (size == 0) return {};
  return ClipAudio(recordingNumber).bytes(0, size);
}

std::array<uint8_t, 4096> Instrument::diveBlock(int logNumber) const {
  return diveBlockFor(*impl_->snapshot(), logNumber);
}

std::string Instrument::voiceIndexReply() const {
  const auto c = impl_->snapshot();
  return voiceIndexText(c->clips, c->ring);
}

HistoryRecord Instrument::historyReply() const { return historyRecordFor(*impl_->snapshot()); }

void Instrument::setConfig(const Config& config) {
  auto next = std::make_shared<const Config>(config);
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->config = std::move(next);
  }
  ++impl_->generation;
}

Config Instrument::config() const { return *impl_->snapshot(); }

void Instrument::setTrace(std::function<void(const std::string&)> trace) { impl_->trace = std::move(trace); }

}  // namespace bx::sim
