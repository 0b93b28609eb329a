// The simulator over its real pty, seen from the host's side of the link.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "sim/instrument.h"

namespace bx::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// The host end: the pty slave, raw, as the application opens it.
class HostEnd {
 public:
  // A constructor cannot use ASSERT_*, so a failed open leaves fd_ at -1 and the caller has to
  // check ok() before sending.
  explicit HostEnd(const std::string& path) {
    // O_NOCTTY keeps this pty from becoming the test's controlling terminal, where a hang-up could
    // bring SIGHUP to the test itself. O_CLOEXEC closes the descriptor in programs the test
    // starts.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0) {
      // Raw mode has to be set before the first command. In cooked mode the tty would echo the
      // instrument's replies back to it, turn CR into NL and hold bytes back until a line ends.
      termios tio{};
      ::tcgetattr(fd_, &tio);
      ::cfmakeraw(&tio);
      ::tcsetattr(fd_, TCSANOW, &tio);
    }
  }
  ~HostEnd() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Adds the line ending itself, so callers pass the bare command. A short write counts as a
  // failure; nothing is retried.
  void send(const std::string& command) {
    const std::string line = command + "\r\n";
    ASSERT_EQ(::write(fd_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }

  // One read, as the receive loop does it; empty after timeoutMs without data.
  Bytes readOnce(int timeoutMs = 2000) {
    // A hang-up also wakes poll(), although just POLLIN is asked for. The read then returns 0 or
    // an error, so an empty result means either silence or a hang-up; expectHungUp() tells the two
    // apart.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return {};
    Bytes buf(4096);
    const ssize_t n = ::read(fd_, buf.data(), buf.size());
    buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buf;
  }

  // Everything that arrives until the line has been quiet for quietMs.
  Bytes readUntilQuiet(int quietMs = 150, const std::function<void(const Bytes&)>& onRead = {}) {
    // The quiet time starts anew with each read, so it limits the gap between pieces and not the
    // whole transfer. A sender that pauses longer than quietMs is taken to have finished.
    Bytes all;
    for (Bytes b; !(b = readOnce(quietMs)).empty();) {
      all.insert(all.end(), b.begin(), b.end());
      if (onRead) onRead(b);
    }
    return all;
  }

  // Takes a single read on purpose: a reply sent in two pieces may come back cut, and the
  // comparison with the full text then fails.
  std::string text(int timeoutMs = 2000) {
    const Bytes b = readOnce(timeoutMs);
    return std::string(b.begin(), b.end());
  }

 private:
  int fd_ = -1;
};

// The fixed date keeps everything derived from it the same on each run, such as the clip name
// 230927_101530, which lies 900 days earlier.
Config fastConfig() {
  Config c = Config::forDate({2026, 3, 15});
  c.bytesPerSecond = 0;
  return c;
}

class SimTest : public ::testing::Test {
 protected:
  // The instrument must have started before slavePath() names a pty to open. A test may call this
  // again: the new instrument and host end then replace the old ones, and config changes made to
  // the old one are gone.
  void launch(Config c = fastConfig()) {
    sim = std::make_unique<Instrument>(std::move(c));
    std::string error;
    ASSERT_TRUE(sim->start(error)) << error;
    host = std::make_unique<HostEnd>(sim->slavePath());
    ASSERT_TRUE(host->ok());
  }
  // Sends and takes one read. Without an answer it returns an empty string after two seconds.
  std::string reply(const std::string& command) {
    host->send(command);
    return host->text();
  }
  // Call this once the pending data has been read: leftover bytes would make the read return a
  // positive count and fail the check. A read on a hung-up tty may give end of file or EIO, so
  // both are accepted.
  void expectHungUp() {
    pollfd p{host->fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
    char b[16];
    const ssize_t n = ::read(host->fd(), b, sizeof b);
    EXPECT_TRUE(n == 0 || (n < 0 && errno == EIO)) << n << " " << errno;
    EXPECT_FALSE(sim->running());
  }

  // Declared before host so that it is destroyed after it: the slave is closed first, then the
  // instrument goes.
  std::unique_ptr<Instrument> sim;
  std::unique_ptr<HostEnd> host;
};

// Little-endian, low byte first: the bytes 0x68 0x01 give 0x0168, which is 360.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Packs two decimal digits into one byte: 26 becomes 2 << 4 | 6 = 0x26. It holds for 0 to 99,
// which is why the year is reduced with % 100 before the call.
uint8_t bcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); }

TEST_F(SimTest, identification_replies_come_whole_in_one_read) {
  struct Case {
    std::function<void(Config&)> setUp;
    std::string command, expected;
  };
  // An empty setUp keeps the default config. firmwareVersion and serialNumber change one field of
  // a composed reply, while the three reply fields replace the whole text, line ending included.
  const Case cases[] = {
      {{}, "#kind", "OK BX340CS\r\n"},
      {{}, "#detail", "OK V1.180 BX340 240301 JPN R2\r\n"},
      {{}, "#gser", "OK 01 BX340 00123456 00\r\n"},
      {[](Config& c) { c.firmwareVersion = "V1.170"; }, "#detail", "OK V1.170 BX340 240301 JPN R2\r\n"},
      {[](Config& c) { c.serialNumber = "00999999"; }, "#gser", "OK 01 BX340 00999999 00\r\n"},
      {[](Config& c) { c.kindReply = "OK BX300CS\r\n"; }, "#kind", "OK BX300CS\r\n"},
      {[](Config& c) { c.detailReply = "OK V1.180\r\n"; }, "#detail", "OK V1.180\r\n"},
      {[](Config& c) { c.gserReply = "NG\r\n"; }, "#gser", "NG\r\n"},
  };
  // One instrument serves all the cases, so its command trace runs on across them; the positions
  // checked at the end depend on that.
  launch();
  for (const Case& k : cases) {
    // Each case starts from a fresh config, so an override from one case does not leak into the
    // next.
    Config c = fastConfig();
    if (k.setUp) k.setUp(c);
    sim->setConfig(c);
    EXPECT_EQ(reply(k.command), k.expected) << k.command;
  }
  host->send("#cdcwait 8");
  EXPECT_EQ(host->text(), "cdcwait = 8\r\n");
  EXPECT_EQ(sim->waitLevel(), 8);
  host->send("nonsense");  // unknown commands are ignored
  EXPECT_TRUE(host->readOnce(150).empty());
  // Eight cases, "#cdcwait 8" and "nonsense" make ten commands, which puts "#cdcwait 8" at index
  // 8. The wait is needed because "nonsense" brings no reply that would show it has been handled.
  ASSERT_TRUE(sim->waitForCommandCount(10, 1000));
  const auto commands = sim->commands();
  EXPECT_EQ(commands.front(), "#kind");
  EXPECT_EQ(commands[8], "#cdcwait 8");
  EXPECT_EQ(commands.back(), "nonsense");
}

TEST_F(SimTest, the_trace_keeps_the_latest_commands_and_counts_the_rest) {
  launch();
  // Five commands more than the trace holds, so unknown0 to unknown4 drop out and unknown5 becomes
  // the oldest one kept.
  const size_t sent = Instrument::kTracedCommands + 5;
  for (size_t i = 0; i < sent; ++i) host->send("unknown" + std::to_string(i));
  ASSERT_TRUE(sim->waitForCommandCount(sent, 5000));
  const auto commands = sim->commands();
  ASSERT_EQ(commands.size(), Instrument::kTracedCommands);
  EXPECT_EQ(commands.front(), "unknown5");
  EXPECT_EQ(commands.back(), "unknown" + std::to_string(sent - 1));
  EXPECT_EQ(sim->commandCount(), sent);
}

TEST_F(SimTest, voice_index_reply_names_every_recording_and_ends_with_a_non_entry) {
  launch();
  host->send("vi");
  const Bytes b = host->readOnce();
  const std::string text(b.begin(), b.end());
  EXPECT_EQ(text, sim->voiceIndexReply());

  std::vector<std::string> elements;
  // After the last comma, find() returns npos and substr() cuts the oversized length down to the
  // rest of the text. The break comes before the loop step, so npos + 1 is not used as a position.
  for (size_t from = 0, comma;; from = comma + 1) {
    comma = text.find(',', from);
    elements.push_back(text.substr(from, comma - from));
    if (comma == std::string::npos) break;
  }
  const auto clips = sim->config().clips;
  // The two extra elements are the header in front and the line ending, which stands alone because
  // the last recording is also followed by a comma.
  ASSERT_EQ(elements.size(), clips.size() + 2);
  EXPECT_EQ(elements.front(), "0006(002-7A7)");
  EXPECT_EQ(elements.back(), "\r\n");
  EXPECT_EQ(elements[1], "230927_101530-2D0-2F7");  // 900 days before 2026-03-15
  bool wrapped = false, acrossEmpty = false, tooShort = false;
  for (size_t i = 1; i + 1 < elements.size(); ++i) {
    const std::string& e = elements[i];
    ASSERT_EQ(e.size(), 21u) << e;
    // Counts separators plus one: 230927_101530-2D0-2F7 has one underscore and two hyphens, hence
    // four pieces.
    int pieces = 1;
    for (char ch : e) pieces += ch == '-' || ch == '_';
    EXPECT_EQ(pieces, 4) << e;
    // The block numbers are three hex digits at offsets 14 and 18: in 230927_101530-2D0-2F7 they
    // are 0x2D0 = 720 and 0x2F7 = 759. The length check above keeps both substr() calls in range.
    const int start = std::stoi(e.substr(14, 3), nullptr, 16), end = std::stoi(e.substr(18, 3), nullptr, 16);
    // The default clips have to include each awkward shape at least once: an end before its start,
    // a span over the empty blocks, and fewer than 8 blocks counting both ends. The |= keeps a hit
    // from an earlier entry.
    wrapped |= end < start;
    acrossEmpty |= start < 1000 && end >= 1024;
    tooShort |= end >= start && end - start + 1 < 8;
  }
  EXPECT_TRUE(wrapped && acrossEmpty && tooShort);
}

TEST(SimVoiceMemory, clip_size_follows_the_hosts_rule) {
  struct Case {
    int start, end;
    int64_t blocks;
  };
  // Both ends count. 0x7A0 to 0x005 is 1952..1959 plus 2..5, so 8 + 4 = 12. 0x7A0 to 0x410 is 8 +
  // 1039 = 1047, less the 24 empty blocks = 1023. 0x005 to 0x001 is 5..1959 = 1955 with nothing
  // after the wrap, less 24 = 1931.
  const Case cases[] = {
      {0x3E0, 0x410, 25},    // 49 blocks in range, 24 of them empty
      {0x7A0, 0x005, 12},    // wrapped in the ring 2..1959
      {0x7A0, 0x410, 1023},  // wrapped, end past the empty blocks
      {0x100, 0x106, 7},
      {0x3F0, 0x3FF, 16},    // ends just before the empty blocks
      {0x005, 0x001, 1931},  // wrapped, start below 1000
  };
  for (const Case& k : cases) {
    VoiceClip clip{{2026, 1, 1}, 0, 0, 0, k.start, k.end};
    EXPECT_EQ(voiceClipSize(clip, VoiceRing{}), k.blocks * kVoiceBlockBytes) << k.start << "-" << k.end;
  }
}

TEST(SimVoiceMemory, clip_audio_is_a_deterministic_audible_melody_per_recording) {
  const ClipAudio a(0), again(0), other(3);
  // One and a half cycles, so that the repeat can be compared and not just assumed: the bytes at
  // cycleBytes() + 7 must equal those at 7.
  const Bytes whole = a.bytes(0, 3 * a.cycleBytes() / 2);
  // A second object for the same recording must agree at an arbitrary offset. 12345 is odd, so the
  // range also starts in the middle of a 16-bit sample.
  EXPECT_EQ(again.bytes(12345, 1000), Bytes(whole.begin() + 12345, whole.begin() + 13345));
  EXPECT_EQ(a.bytes(a.cycleBytes() + 7, 64), Bytes(whole.begin() + 7, whole.begin() + 71));
  EXPECT_NE(other.bytes(0, 16000), Bytes(whole.begin(), whole.begin() + 16000));
  int peak = 0;
  double energy = 0;
  for (size_t i = 0; i + 1 < a.cycleBytes(); i += 2) {
    // Samples are signed 16-bit, low byte first. The cast restores the sign: the bytes 0x00 0xF0
    // are -4096, not 61440.
    const int s = static_cast<int16_t>(whole[i] | whole[i + 1] << 8);
    peak = std::max(peak, std::abs(s));
    energy += static_cast<double>(s) * s;
  }
  // The loop adds one square per two-byte sample, so the mean divides by half the byte count.
  const double rms = std::sqrt(energy / static_cast<double>(a.cycleBytes() / 2));
  EXPECT_GT(peak, 4000);  // well above the noise floor...
  EXPECT_LT(peak, 16384); // ...and below half scale
  EXPECT_GT(rms, 500);
}

TEST_F(SimTest, acknowledged_transfer_sends_a_window_then_one_chunk_per_vx) {
  Config c = fastConfig();
  c.clips = {{{2026, 3, 1}, 9, 0, 0, 0x010, 0x017}};  // 8 blocks
  launch(c);
  const size_t size = sim->clipSize(0);
  ASSERT_EQ(size, 8 * 130560u);

  host->send("vh00");
  Bytes got = host->readUntilQuiet();
  // Without a vx the sender stops after four chunks, 8160 bytes, and the line goes quiet.
  ASSERT_EQ(got.size(), 4 * 2040u) << "only the window goes out before the first vx";

  // Acknowledge like the host: one "vx" per 2040 bytes received.
  size_t unacked = got.size();
  // The remainder carries over to the next read: 4096 unacknowledged bytes send two vx and leave
  // 16. Dropping it would acknowledge too few chunks, and the transfer could stall before its end.
  auto ack = [&] {
    for (; unacked >= 2040; unacked -= 2040) host->send("vx");
  };
  ack();
  // Ends when the whole clip is in or after two seconds without data, so a stalled transfer fails
  // the comparison below and does not hang the test.
  for (Bytes b; got.size() < size && !(b = host->readOnce(2000)).empty();) {
    got.insert(got.end(), b.begin(), b.end());
    unacked += b.size();
    ack();
  }
  EXPECT_TRUE(got == sim->clipBytes(0));
  EXPECT_TRUE(host->readOnce(150).empty());
  // 1044480 / 2040 = 512 acknowledgements, the four for the opening window included.
  EXPECT_TRUE(sim->waitForAckCount(size / 2040, 2000));
  EXPECT_EQ(sim->commands(), std::vector<std::string>{"vh00"}) << "acknowledgements are counted, not traced";
}

TEST_F(SimTest, streamed_transfer_needs_no_acks_and_any_command_but_vx_ends_a_stream) {
  launch();
  host->send("vr05");
  const Bytes got = host->readUntilQuiet();
  EXPECT_EQ(got.size(), 16 * 130560u);
  EXPECT_TRUE(got == sim->clipBytes(5));

  // No vx is sent here, so the stream is left waiting after its window when "#kind" arrives.
  host->send("vh00");
  EXPECT_EQ(host->readUntilQuiet().size(), 4 * 2040u);
  host->send("#kind");
  EXPECT_EQ(host->text(), "OK BX340CS\r\n");
  host->send("vx");
  EXPECT_TRUE(host->readOnce(150).empty()) << "the ended stream does not resume";
}

TEST_F(SimTest, history_record_and_dive_blocks) {
  Config c = fastConfig();
  // Sends a 4096-byte block in pieces of 1024 with a pause between them, so the host has to join
  // several reads.
  c.blockChunkBytes = 1024;
  c.blockChunkPauseMicros = 20000;
  launch(c);
  host->send("lh");
  const Bytes history = host->readOnce();
  ASSERT_EQ(history.size(), 32u);
  EXPECT_EQ(u16(&history[16]), 5);  // logs 0..4
  EXPECT_EQ(history[24], 5);        // highest log number plus one
  EXPECT_EQ(Bytes(history.begin() + 26, history.end()), Bytes(6, 0));

  const auto dives = sim->config().dives;
  for (const Dive& dive : dives) {
    // Pads the log number with zeros to six digits: 3 becomes "lp000003".
    host->send("lp" + std::string(6 - std::to_string(dive.logNumber).size(), '0') + std::to_string(dive.logNumber));
    Bytes block;
    // No bound on a single read: a host that is late to read (a loaded
    // machine) finds two chunks waiting and gets them in one read.
    for (Bytes b; block.size() < 4096 && !(b = host->readOnce()).empty();) {
      block.insert(block.end(), b.begin(), b.end());
    }
    const auto expected = sim->diveBlock(dive.logNumber);
    // The form of std::equal with both end iterators also compares the lengths, so a block cut
    // short by the timeout fails.
    ASSERT_TRUE(std::equal(block.begin(), block.end(), expected.begin(), expected.end())) << dive.logNumber;

    // The header is the last 64 bytes of the block; the 8-byte profile records lie before it, from
    // offset 0.
    const uint8_t* h = block.data() + 4032;
    EXPECT_EQ(h[4], bcd(dive.date.day));
    EXPECT_EQ(h[5], bcd(dive.date.month));
    EXPECT_EQ(h[6], bcd(dive.date.year % 100));
    EXPECT_EQ(h[1], bcd(dive.entryHour));
    EXPECT_EQ(u16(h + 32), dive.diveTimeMinutes);
    const int records = u16(h + 40);
    ASSERT_EQ(records, profileRecordCount(dive));
    // Works out the extremes from the records themselves, so the header's summary is checked
    // against the data it describes. Temperatures are signed, hence the cast; without it a dive
    // below zero would look very warm.
    int deepest = 0, coldest = 32767;
    for (int i = 0; i < records; ++i) {
      deepest = std::max<int>(deepest, u16(&block[8 * i]));
      coldest = std::min<int>(coldest, static_cast<int16_t>(u16(&block[8 * i + 2])));
    }
    EXPECT_EQ(u16(&block[0]), 0) << "the dive starts at the surface";
    EXPECT_EQ(u16(h + 34), deepest);
    EXPECT_EQ(static_cast<int16_t>(u16(h + 38)), coldest);
  }
  // The default log holds a night dive (15:00 UTC or later), a dive below
  // zero degrees and one that ends after midnight UTC.
  const auto night = sim->diveBlock(3), ice = sim->diveBlock(2), late = sim->diveBlock(1);
  // These offsets count from the start of the block: 4033 is h[1], the entry hour, and 4070 is h +
  // 38, the lowest temperature. BCD keeps the order of the numbers, so 15:00 or later is simply >=
  // 0x15.
  EXPECT_GE(night[4033], 0x15);
  EXPECT_LT(static_cast<int16_t>(u16(&ice[4070])), 0);
  EXPECT_LT(late[4035], late[4033]);
  EXPECT_NE(late[4042], 0) << "warnings";
}

TEST_F(SimTest, empty_log_and_a_block_served_as_given) {
  Config c = fastConfig();
  c.dives.clear();
  launch(c);
  EXPECT_EQ(reply("lh"), std::string(32, '\0'));

  DiveBlock raw;
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7);
  // The raw block is now the only log, under number 7, so the history must report one log and a
  // highest number plus one of 8.
  c.rawBlocks[7] = raw;
  c.dive.extraBytes = 10;
  sim->setConfig(c);
  host->send("lh");
  const Bytes history = host->readOnce();
  ASSERT_EQ(history.size(), 32u);
  EXPECT_EQ(u16(&history[16]), 1);
  EXPECT_EQ(history[24], 8);
  host->send("lp000007");
  const Bytes got = host->readUntilQuiet();
  // The ten extra bytes follow the block, 4106 in all. Just the first 4096 are compared with the
  // raw data.
  ASSERT_EQ(got.size(), 4096u + 10);
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), got.begin()));
}

TEST(SimDiveLog, profile_size_fault_changes_only_the_header_field) {
  const Dive dive = defaultDives({2026, 3, 15}).front();
  // 4032 bytes of records hold 504 entries of 8 bytes, so 505 is one too many for the space before
  // the header. The whole 4096-byte block would hold 512, and 513 goes past that too.
  for (int field : {505, 513}) {
    const DiveBlock plain = encodeDiveBlock(dive), faulty = encodeDiveBlock(dive, field);
    EXPECT_EQ(u16(&faulty[4072]), field);
    // Puts the two bytes of the count at 4072 (header offset 40) back; if anything else had
    // changed, the blocks would still differ.
    DiveBlock restored = faulty;
    restored[4072] = plain[4072];
    restored[4073] = plain[4073];
    EXPECT_TRUE(restored == plain);
  }
}

TEST_F(SimTest, stall_and_shortfall_hit_the_first_attempts_only) {
  struct Case {
    const char* name;
    std::function<void(VoiceFaults&)> setUp;
    // The value -1 is a marker for a stall at 10000 bytes, not one byte short. The other values
    // are added to the clip size: -100 expects size - 100.
    std::vector<int64_t> delta;  // bytes per attempt, relative to the clip size
  };
  const Case cases[] = {
      {"stall after 10000, twice", [](VoiceFaults& f) { f.stallAfterBytes = 10000, f.stallAttempts = 2; }, {-1, -1, 0}},
      {"100 short", [](VoiceFaults& f) { f.shortfallBytes = 100; }, {-100, 0}},
      {"7 extra", [](VoiceFaults& f) { f.extraBytes = 7; }, {7, 7}},
  };
  launch();
  const int64_t size = static_cast<int64_t>(sim->clipSize(1));
  for (const Case& k : cases) {
    Config c = fastConfig();
    k.setUp(c.voice);
    sim->setConfig(c);  // attempts count from here
    for (size_t attempt = 0; attempt < k.delta.size(); ++attempt) {
      host->send("vr01");
      const Bytes got = host->readUntilQuiet();
      const int64_t expected = k.delta[attempt] == -1 ? 10000 : size + k.delta[attempt];
      EXPECT_EQ(static_cast<int64_t>(got.size()), expected) << k.name << ", attempt " << attempt;
      // Asks for as many bytes as came, so a stalled attempt is checked as the start of the melody
      // and the 7 extra bytes as its continuation past the clip.
      const Bytes clip = ClipAudio(1).bytes(0, got.size());
      EXPECT_TRUE(got == clip) << k.name;
      EXPECT_EQ(reply("#cdcwait 5"), "cdcwait = 5\r\n") << "the host's retry step ends the stalled stream";
    }
  }
}

TEST_F(SimTest, silent_commands_get_no_answer) {
  Config c = fastConfig();
  // The entry "lp" also silences "lp000001", so a command is matched by its beginning. "#cdcwait"
  // is silenced through its own switch in the voice settings.
  c.silentCommands = {"#kind", "lp"};
  c.voice.ignoreCdcwait = true;
  launch(c);
  for (const char* command : {"#kind", "lp000001", "#cdcwait 5"}) {
    host->send(command);
    EXPECT_TRUE(host->readOnce(150).empty()) << command;
  }
  EXPECT_EQ(reply("#gser"), "OK 01 BX340 00123456 00\r\n");
  // Silenced commands are still traced: three without an answer plus "#gser".
  EXPECT_EQ(sim->commands().size(), 4u);
}

TEST_F(SimTest, hang_ups_fail_the_hosts_read) {
  struct Case {
    const char* name;
    std::function<void(Config&)> setUp;
    const char* command;
    size_t bytesBefore;
  };
  const Case cases[] = {
      {"on a command", [](Config& c) { c.hangUpOn = {"#detail"}; }, "#detail", 0},
      {"inside a clip", [](Config& c) { c.voice.hangUpAfterBytes = 5000; }, "vr01", 5000},
      {"inside a block", [](Config& c) { c.dive.hangUpAfterBytes = 3000; }, "lp000002", 3000},
      {"by the test", {}, nullptr, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Config c = fastConfig();
    if (k.setUp) k.setUp(c);
    // Each case ends with a dead pty, so each one needs a new instrument and a new host end.
    launch(c);
    if (k.command) {
      host->send(k.command);
    } else {
      sim->hangUp();
    }
    size_t got = 0;
    // Bytes sent before the hang-up still arrive and are counted. The hang-up then makes
    // readOnce() return empty, which ends the loop and leaves nothing pending for expectHungUp().
    for (Bytes b; !(b = host->readOnce(2000)).empty();) got += b.size();
    EXPECT_EQ(got, k.bytesBefore);
    expectHungUp();
    std::string error;
    EXPECT_TRUE(sim->start(error)) << "a hung-up simulator starts again on a new pty";
  }
}

// Scripted faults over the pty: each case is a list of requests and what the
// host gets for each (an empty command: nothing sent, only waited for).
TEST_F(SimTest, scripted_faults_hit_the_requests_they_name_and_compose) {
  using A = CommandFault::Action;
  const Config plain = fastConfig();
  const std::string kind = plain.kindReply, detail = plain.detailText(), gser = plain.gserText();
  const std::string index = voiceIndexText(plain.clips, plain.ring);
  const std::string block(4096, '?');  // only its size is compared
  const Bytes audio5 = ClipAudio(5).bytes(0, clipSizeFor(plain, 5));
  const std::string clip5(audio5.begin(), audio5.end());
  // Requests are numbered from 1 among those matching the command, and 0 hits each of them. With
  // "lp000002" and request 2, a request for lp000001 in between does not count.
  auto fault = [](const char* command, int request, A action, int64_t count = 0, std::string bytes = "") {
    CommandFault f = CommandFault::text(command, request, action, bytes);
    f.count = count;
    return f;
  };
  // Widens a fault from the one request it names to that request and those after it.
  auto everyFrom = [](CommandFault f) {
    f.andLater = true;
    return f;
  };
  const HistoryRecord hostileRecord = historyRecord(1, 1, 0x80000001u), negativeLogs = historyRecord(0, 3, 0);
  const std::string hostile(hostileRecord.begin(), hostileRecord.end()), negative(negativeLogs.begin(), negativeLogs.end());
  struct Step {
    std::string command;
    std::string expected;  // compared whole, or by size when it is `block`-like filler
    // For replies whose content does not matter here: expected then gives just the length, as '?'
    // filler.
    bool sizeOnly = false;
  };
  struct Case {
    const char* name;
    std::vector<CommandFault> faults;
    std::vector<Step> steps;
    bool hangsUp = false;
    bool noDives = false;
  };
  const std::vector<Case> cases = {
      {"no reply to any closing #detail",
       {everyFrom(fault("#detail", 2, A::Silence))},
       {{"#detail", detail}, {"#detail", ""}, {"#kind", kind}, {"#detail", ""}}},
      {"no reply to the second vi", {fault("vi", 2, A::Silence)}, {{"vi", index}, {"vi", ""}, {"vi", index}}},
      {"no reply to the first #cdcwait", {fault("#cdcwait", 1, A::Silence)}, {{"#cdcwait 3", ""}, {"#cdcwait 4", "cdcwait = 4\r\n"}}},
      {"an empty #detail reply, then one of control characters only",
       {fault("#detail", 1, A::Reply, 0, "\r\n"), fault("#detail", 2, A::Reply, 0, "\x01\x1b\x7f\r\n")},
       {{"#detail", "\r\n"}, {"#detail", "\x01\x1b\x7f\r\n"}, {"#detail", detail}}},
      {"a hang-up on the second #gser", {fault("#gser", 2, A::HangUp)}, {{"#gser", gser}, {"#gser", ""}}, true},
      {"a hang-up after 3000 bytes of block 2 on its second request",
       {fault("lp000002", 2, A::HangUpAfter, 3000)},
       {{"lp000002", block, true}, {"lp000001", block, true}, {"lp000002", std::string(3000, '?'), true}},
       true},
      {"a stall after 1000 bytes of block 3, ended by the next command",
       {fault("lp000003", 0, A::StallAfter, 1000)},
       {{"lp000003", std::string(1000, '?'), true}, {"#kind", kind}, {"lp000003", std::string(1000, '?'), true}}},
      {"a hang-up inside a text reply", {fault("#kind", 1, A::HangUpAfter, 3)}, {{"#kind", "OK "}}, true},
      {"an over-long block", {fault("lp", 0, A::Append, 0, std::string(904, '\0'))}, {{"lp000001", std::string(5000, '?'), true}}},
      {"a clip that streams on past its size", {fault("vr", 0, A::Append, 0, "tail!")}, {{"vr05", clip5 + "tail!"}}},
      {"a replaced block cut short: faults on one request compose",
       {fault("lp000004", 1, A::Reply, 0, std::string(5000, 'x')), fault("lp", 0, A::HangUpAfter, 4500)},
       {{"lp000004", std::string(4500, 'x')}},
       true},
      {"bytes after the walk has ended",
       {fault("#detail", 2, A::Unsolicited, 600, std::string(4096, '\x01'))},
       {{"#detail", detail}, {"lp000000", block, true}, {"#detail", detail}, {"", std::string(4096, '\x01')}}},
      {"a record starting at 0x80000001 and two blocks after an empty history, then negative log numbers",
       {fault("lh", 1, A::Unsolicited, 300, hostile + std::string(8192, '\x02')), fault("lh", 2, A::Reply, 0, negative)},
       {{"lh", std::string(32, '\0')}, {"", hostile + std::string(8192, '\x02')}, {"lh", negative}},
       false,
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Config c = fastConfig();
    c.faults = k.faults;
    if (k.noDives) c.dives.clear();
    launch(c);
    for (const Step& step : k.steps) {
      // An empty command waits for bytes that an earlier request set off. They must come after the
      // 100 ms quiet check of that earlier step, or that check fails.
      if (!step.command.empty()) host->send(step.command);
      Bytes got;
      // Reads until the expected length is in or the line is silent for two seconds. When nothing
      // is expected it does not read at all, and the quiet check below catches any answer.
      for (Bytes b; got.size() < step.expected.size() && !(b = host->readOnce(2000)).empty();) got.insert(got.end(), b.begin(), b.end());
      const std::string text(got.begin(), got.end());
      // Long replies are compared by size first and then as a plain condition, so a failure does
      // not print thousands of bytes.
      if (step.sizeOnly || step.expected.size() > 256) {
        EXPECT_EQ(got.size(), step.expected.size()) << step.command;
        EXPECT_TRUE(step.sizeOnly || text == step.expected) << step.command << ": other bytes";
      } else {
        EXPECT_EQ(text, step.expected) << step.command;
      }
      // The last step of a case that hangs up is left to expectHungUp(), which checks the state of
      // the line after it.
      if (&step != &k.steps.back() || !k.hangsUp) {
        EXPECT_TRUE(host->readOnce(100).empty()) << step.command << ": nothing more";
      }
    }
    if (k.hangsUp) {
      expectHungUp();
    } else {
      EXPECT_TRUE(sim->running());
    }
  }
}

// The host closes the port and opens it again, several times; the simulator
// answers each session. After a hang-up a replug (start again) gives a new
// pty that answers.
TEST_F(SimTest, serves_one_session_after_another_and_a_replug) {
  Config c = fastConfig();
  // Requests are counted across sessions: the three sessions below use up "#kind" one to three,
  // and the fourth meets the hang-up.
  c.faults = {CommandFault::text("#kind", 4, CommandFault::Action::HangUp, "")};
  launch(c);
  const std::string path = sim->slavePath();
  for (int session = 0; session < 3; ++session) {
    SCOPED_TRACE(session);
    host = std::make_unique<HostEnd>(path);
    ASSERT_TRUE(host->ok());
    // The flag belongs to the tty and not to this descriptor. If it were still set at the next
    // open, an unprivileged user would be refused with EBUSY.
    ASSERT_EQ(::ioctl(host->fd(), TIOCEXCL), 0);  // as the application holds it...
    EXPECT_EQ(reply("#kind"), "OK BX340CS\r\n");
    EXPECT_EQ(reply("#gser"), "OK 01 BX340 00123456 00\r\n");
    ASSERT_EQ(::ioctl(host->fd(), TIOCNXCL), 0);  // ...and clears it before closing
    host.reset();
  }
  host = std::make_unique<HostEnd>(path);
  host->send("#kind");  // the fourth: the cable is pulled
  expectHungUp();
  std::string error;
  ASSERT_TRUE(sim->start(error)) << error;
  // The path is asked for again because the restarted instrument has a new pty; the old path
  // belongs to the one that hung up.
  host = std::make_unique<HostEnd>(sim->slavePath());
  ASSERT_TRUE(host->ok());
  EXPECT_EQ(reply("#kind"), "OK BX340CS\r\n") << "the fault fired once; the replugged instrument answers";
  EXPECT_TRUE(sim->running());
}

// The program as a user starts it: its options reach the instrument.
class SimProgram {
 public:
  // Returns once the program has printed its first line or closed its output, so firstLine() is
  // complete by then. It holds the pty's path in a normal run and the version with --version.
  explicit SimProgram(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), BX_SIM_PATH);
    std::vector<char*> argv;
    // The pointers lead into the strings of arguments, so that vector must not change until the
    // program has been spawned.
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // posix_spawn() returns the error number itself. On failure pid_ is set to -1, so the
    // destructor has nothing to stop.
    if (::posix_spawn(&pid_, BX_SIM_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent's write end is closed by now, so a program that exits without a newline gives end
    // of file and not an endless wait. Reading byte by byte stops exactly at the newline.
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') firstLine_.push_back(c);
    ::close(out[0]);
  }
  ~SimProgram() {
    // The check matters: kill() with a pid of -1 would signal every process the user may signal.
    // The waitpid() below collects the child so that no zombie stays behind.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  const std::string& firstLine() const { return firstLine_; }

 private:
  pid_t pid_ = -1;
  std::string firstLine_;
};

TEST(SimProgramTest, says_its_version_and_takes_trip_and_fault_options) {
  EXPECT_EQ(SimProgram({"--version"}).firstLine(), "bx340-sim " BX_VERSION);
  // The doubled backslashes pass \x01\r\n as text, which the program itself turns into bytes.
  // "@2+" starts at the second request, so the first "#detail" below still gets the normal reply.
  SimProgram program({"--trip", "--date", "2026-12-18", "--fault", "#detail@2+:reply=\\x01\\r\\n", "--fault",
                      "lh:reply=hex:0100000000000000000000000000000002000000000000000000000000000000", "--fault",
                      "lp000007@1:hang-up-after=100"});
  HostEnd host(program.firstLine());
  ASSERT_TRUE(host.ok()) << program.firstLine();
  host.send("#detail");
  EXPECT_EQ(host.text(), "OK V1.180 BX340 240301 JPN R2\r\n");
  host.send("#detail");
  EXPECT_EQ(host.text(), "\x01\r\n");
  host.send("vi");
  // Each clip takes 21 characters and a comma. The other 16 are the 13-character header, its comma
  // and the final CR LF.
  EXPECT_EQ(host.readUntilQuiet().size(), Config::forTrip({2026, 12, 18}).clips.size() * 22 + 16);
  host.send("lh");
  const Bytes record = host.readOnce();
  ASSERT_EQ(record.size(), 32u);
  EXPECT_EQ(record[0], 1);
  // The hex text has 32 digits, or 16 bytes, before its "02", so that value lands at index 16.
  EXPECT_EQ(record[16], 2);
  host.send("lp000007");
  size_t got = 0;
  // The hang-up after 100 bytes ends this loop; without it the count would go on to the full
  // block.
  for (Bytes b; !(b = host.readOnce(2000)).empty();) got += b.size();
  EXPECT_EQ(got, 100u);
}

}  // namespace
}  // namespace bx::sim
