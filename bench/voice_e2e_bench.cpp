// Voice download end to end, as the user waits for it: from the download
// request reaching the instrument to the WAV file appearing under its final
// name (durable: the product syncs it before the rename), through the real
// command-line program (bnthvxdl-cli --port) and its receive thread, against
// the unthrottled simulator. The baseline is a raw pty loop that reads the
// same stream from a second simulator of the same content and mode, writes
// it to a file in the same voice folder (header room first), starting its
// write-back every window as the receive thread does, fsyncs it and
// renames it into place. Both ask for nice -10 on the reading thread, as
// the receive thread does (granted to root only; the line "priority" says
// what both got).
//
// Clips: the simulator's default content (row 0 of the list) and a clip of
// the whole voice ring (about 252 MB), each in "vr" (plain) and "vh"
// (acknowledged) mode, unthrottled; then at the real 1.2 MB/s the default
// clip in "vh" mode and a 31 MB clip in "vr" mode (one round: 26 s each
// way). The short mode runs the default clip unthrottled and at 1.2 MB/s,
// one round each. Rounds alternate: the program is stopped (SIGSTOP)
// while the baseline runs, so that both see the same machine.
//
// Usage: voice_e2e_bench [rounds]   (default 5, short mode 1; BX_BENCH_DIR:
// the folder the files go to, default the temporary folder)
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "platform/write_back.h"
#include "sim/instrument.h"
#include "voice/wav_writer.h"


namespace {

namespace fs = std::filesystem;
using bench::monotonicSeconds;

constexpr size_t kAckChunk = 2040;
constexpr size_t kHeaderRoom = 44;
const bx::sim::Date kToday{2026, 12, 18};

// One measured case: the clip (its last block; 0: the default content),
// the mode and the rate.
struct Case {
  const char* clip;  // in the figure's name
  int lastBlock;
  bool acknowledged;
  long bytesPerSecond;  // 0: unthrottled
  int rounds;           // 0: the rounds asked for
  bool target;          // the ">= 0.9" target applies
};

bx::sim::Config clipConfig(const Case& k) {
  bx::sim::Config c = bx::sim::Config::forDate(kToday);
  c.firmwareVersion = k.acknowledged ? "V1.180" : "V1.170";
  c.bytesPerSecond = k.bytesPerSecond;
  // 0x7A7: every block of the ring but the empty ones, 1934 of 130560 bytes.
  if (k.lastBlock > 0) c.clips = {{{2026, 12, 1}, 10, 0, 0, 0x002, k.lastBlock}};
  return c;
}

struct BaselineRound {
  double inPlace = 0;  // rename done
  bool ok = false;
  int nice = 0;
};

// The raw loop: the command, every read appended to a staging file after 44
// bytes of header room ("vx" per 2040 bytes when acknowledged), then the
// header, fsync, rename into the folder of the WAV; fsync of the folder
// after the clock stops, as the product's finish does after its rename.
void baselineRound(const std::string& slave, const std::string& command, size_t expected, const fs::path& folder,
                   BaselineRound& round) {
  round.nice = bench::raiseLikeTheReceiveThread();
  const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  const std::string staging = (folder / ".baseline-staging").string();
  const std::string target = (folder / "baseline.wav").string();
  const int out = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<uint8_t> buffer(64 * 1024);
  const std::array<uint8_t, kHeaderRoom> header{};
  size_t writtenBack = 0;
  const bool acked = command.rfind("vh", 0) == 0;
  const std::string line = command + "\r\n";
  bool ok = out >= 0 && ::write(out, header.data(), header.size()) == static_cast<ssize_t>(header.size()) &&
            ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  size_t got = 0, unacked = 0;
  while (ok && got < expected) {
    const ssize_t n = ::read(fd, buffer.data(), std::min(buffer.size(), expected - got));
    if (n <= 0) {
      ok = false;
      break;
    }
    ok = ::write(out, buffer.data(), static_cast<size_t>(n)) == n;
    got += static_cast<size_t>(n);
    if (got - writtenBack >= bx::kClipWriteBackWindow || got == expected) {
      bx::startWriteBack(out, kHeaderRoom + writtenBack, got - writtenBack);
      writtenBack = got;
    }
    if (acked) {
      for (unacked += static_cast<size_t>(n); unacked >= kAckChunk; unacked -= kAckChunk) {
        ok = ok && ::write(fd, "vx\r\n", 4) == 4;
      }
    }
  }
  ok = ok && ::pwrite(out, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size()) &&
       ::fsync(out) == 0;
  if (out >= 0) ok = ::close(out) == 0 && ok;
  ok = ok && ::rename(staging.c_str(), target.c_str()) == 0;
  round.inPlace = monotonicSeconds();
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  ::close(fd);
  round.ok = ok;
}

bool measure(const Case& k, int asked, const fs::path& base) {
  const bool acknowledged = k.acknowledged;
  const int rounds = k.rounds > 0 ? std::min(k.rounds, asked) : asked;
  const char* mode = acknowledged ? "vh" : "vr";
  const std::string rate = k.bytesPerSecond > 0 ? ", 1.2 MB/s" : "";
  const std::string label = std::string(k.clip) + ", \"" + mode + "\"" + rate;
  const bx::sim::Config config = clipConfig(k);
  bench::SimTrace ourTrace, baseTrace;
  bx::sim::Instrument forUs(config), forBaseline(config);
  forUs.setTrace(ourTrace.sink());
  forBaseline.setTrace(baseTrace.sink());
  std::string error;
  if (!forUs.start(error) || !forBaseline.start(error)) {
    std::fprintf(stderr, "simulator: %s\n", error.c_str());
    return false;
  }
  const fs::path downloads = base / (std::string(mode) + "-" + std::to_string(k.lastBlock) + "-" +
                                     std::to_string(k.bytesPerSecond));
  const fs::path voice = downloads / "Bnthvxdl" / "voice";
  fs::create_directories(voice);
  bench::FileWatch watch(voice.string(), "_voice.wav");
  if (!watch.ok()) {
    std::fprintf(stderr, "inotify on %s: %s\n", voice.c_str(), std::strerror(errno));
    return false;
  }
  std::vector<std::string> args = {BX_CLI_PATH, "--port", forUs.slavePath(), "--downloads", downloads.string(),
                                   "--timeout", "1800"};
  for (int i = 0; i < rounds; ++i) args.insert(args.end(), {"--download-voice", "0"});
  ::setenv("BNTHVXDL_TODAY", "2026-12-18", 1);
  const std::string cliLog = (downloads / "cli.log").string();
  const pid_t cli = bench::spawnLogged(args, cliLog);
  if (cli < 0) {
    std::fprintf(stderr, "cannot start %s\n", BX_CLI_PATH);
    return false;
  }

  std::vector<double> ours, baseline, ourTail, baseTail;
  size_t expected = 0;
  int baselineNice = 0;
  bool ok = true;
  size_t ourCursor = 0, baseCursor = 0;
  for (int i = 0; ok && i < rounds; ++i) {
    double inPlace = 0;
    // Identification and both lists come first (several driver ticks). A
    // dive log block is a stream too: the clip's end is the one after the
    // request.
    const auto request = ourTrace.next(ourCursor, {"< vr", "< vh"}, 60);
    const auto lastByte = request ? ourTrace.next(ourCursor, {"stream complete"}, 600) : std::nullopt;
    ok = lastByte && watch.arrival(static_cast<size_t>(i), 600, inPlace);
    if (!ok) {
      std::fprintf(stderr, "%s: round %d: no request, clip or WAV from the program (see %s)\n", label.c_str(), i,
                   cliLog.c_str());
      break;
    }
    ::kill(cli, SIGSTOP);
    const std::string command = request->text.substr(2);
    const int number = std::atoi(command.c_str() + 2);
    expected = forBaseline.clipSize(number);
    BaselineRound b;
    std::thread loop([&] { baselineRound(forBaseline.slavePath(), command, expected, voice, b); });
    loop.join();
    const auto baseRequest = baseTrace.next(baseCursor, {"< vr", "< vh"}, 1);
    const auto baseLastByte = baseRequest ? baseTrace.next(baseCursor, {"stream complete"}, 1) : std::nullopt;
    ok = b.ok && baseLastByte;
    ::kill(cli, SIGCONT);
    if (!ok) {
      std::fprintf(stderr, "%s: round %d: the baseline loop failed\n", label.c_str(), i);
      break;
    }
    baselineNice = b.nice;
    ours.push_back(inPlace - request->at);
    ourTail.push_back(inPlace - lastByte->at);
    baseline.push_back(b.inPlace - baseRequest->at);
    baseTail.push_back(b.inPlace - baseLastByte->at);
  }
  int status = 0;
  if (!ok) ::kill(cli, SIGTERM);
  ::waitpid(cli, &status, 0);
  if (ok && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
    std::fprintf(stderr, "%s: bnthvxdl-cli ended with status %d (see %s)\n", label.c_str(), status, cliLog.c_str());
    ok = false;
  }
  for (const auto& entry : fs::directory_iterator(voice)) {
    if (ok && entry.path().string().find("_voice.wav") != std::string::npos &&
        fs::file_size(entry.path()) != expected + kHeaderRoom) {
      std::fprintf(stderr, "%s: %s holds %ju bytes, not %zu\n", label.c_str(), entry.path().c_str(),
                   static_cast<uintmax_t>(fs::file_size(entry.path())), expected + kHeaderRoom);
      ok = false;
    }
  }
  if (!ok) return false;

  std::printf("== %s: %.1f MB; priority of the reading threads: nice %d (asked -10)\n", label.c_str(),
              static_cast<double>(expected) / 1e6, baselineNice);
  bench::Figure whole{"voice_e2e", "request to WAV in place, " + label, "s", 1, bench::summarize(ours),
                      "raw pty loop + write + fsync + rename", bench::summarize(baseline),
                      "speed against the raw loop (baseline median / ours median)", 0, "", true};
  whole.ratio = whole.baseline.median / whole.ours.median;
  if (k.target) {
    whole.target = ">= 0.9";
    whole.met = whole.ratio >= 0.9;
  }
  bench::report(whole);
  bench::Figure tail{"voice_e2e", "last byte sent to WAV in place, " + label, "ms", 1000, bench::summarize(ourTail),
                     "raw loop's last byte to rename", bench::summarize(baseTail),
                     "ours median / baseline median (includes the watchdog's 0.1 s tick)", 0, "", true};
  tail.ratio = tail.ours.median / tail.baseline.median;
  bench::report(tail);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::roundsFrom(argc, argv, 5);
  const bench::TempFolder folder("bx-voice-e2e", std::getenv("BX_BENCH_DIR"));
  if (!folder.ok()) return 1;
  const long real = bench::kRealBytesPerSecond;
  std::vector<Case> cases = {
      {"default clip", 0, false, 0, 0, false},
      {"default clip", 0, true, 0, 0, false},
      {"whole-ring clip", 0x7A7, false, 0, 0, true},
      {"whole-ring clip", 0x7A7, true, 0, 0, false},
      {"default clip", 0, true, real, 3, false},
      {"31 MB clip", 0x0F0, false, real, 1, false},
  };
  if (bench::shortMode()) cases = {{"default clip", 0, true, 0, 0, false}, {"default clip", 0, true, real, 0, false}};
  bool ok = true;
  for (const Case& k : cases) ok = measure(k, rounds, folder.path()) && ok;
  return ok ? 0 : 1;
}
