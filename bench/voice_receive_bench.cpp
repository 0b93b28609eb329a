// Voice receive path: one clip of about 70 MB from the unthrottled simulator
// over a pty, through the whole controller (receive loop, per-read log line,
// raw voice file, "vx" answers in the acknowledged variant), against a plain
// loop that reads the same kind of pty into a file in the same run. Prints
// the times and the ratio baseline time / our time (1.0: as fast as the
// plain loop; the target is at least 0.9).
//
// Usage: voice_receive_bench [runs]   (default 5 per variant and way)
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/view_controller.h"
#include "platform/fake/recording_window.h"
#include "platform/manual_loop.h"
#include "sim/instrument.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kStartBlock = 0x002;
constexpr int kEndBlock = 0x21F;  // 542 blocks: 70,763,520 bytes
constexpr size_t kReadSize = 4096;  // what the receive loop asks for per read
constexpr size_t kAckChunk = 2040;

bx::sim::Config clipConfig(bool acknowledged) {
  bx::sim::Config c = bx::sim::Config::forDate({2026, 12, 18});
  c.firmwareVersion = acknowledged ? "V1.180" : "V1.170";
  c.bytesPerSecond = 0;
  c.clips = {{{2026, 12, 1}, 10, 0, 0, kStartBlock, kEndBlock}};
  c.dives.clear();
  return c;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The plain loop: raw pty, one command, read 4096 at a time, write each read
// to a file; in the acknowledged variant one "vx" per 2040 bytes.
double baselineRun(const std::string& slave, size_t expected, bool acknowledged, const std::string& file) {
  const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<uint8_t> buffer(kReadSize);
  const std::string command = acknowledged ? "vh00\r\n" : "vr00\r\n";
  const auto start = Clock::now();
  bool ok = ::write(fd, command.data(), command.size()) == static_cast<ssize_t>(command.size());
  size_t got = 0;
  size_t unacked = 0;
  while (ok && got < expected) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) {
      ok = false;
      break;
    }
    ok = ::write(out, buffer.data(), static_cast<size_t>(n)) == n;
    got += static_cast<size_t>(n);
    if (acknowledged) {
      for (unacked += static_cast<size_t>(n); unacked >= kAckChunk; unacked -= kAckChunk) {
        ok = ok && ::write(fd, "vx\r\n", 4) == 4;
      }
    }
  }
  const auto end = Clock::now();
  ::close(out);
  ::close(fd);
  return ok ? seconds(end - start) : -1;
}

class Controller {
 public:
  Controller(const std::string& slave, const std::string& downloads) {
    bx::ControllerOptions options;
    options.today = [] { return bx::CalendarDay{2026, 12, 18}; };
    options.downloadsFolder = [downloads] { return downloads; };
    controller_ = std::make_unique<bx::ViewController>(window_, loop_, options);
    controller_->viewDidLoad();
    controller_->deviceExist.store(1);
    ok_ = controller_->openSerialPort(slave, 9600).empty() && until([&] { return atRest(); }, 40);
  }
  bool ok() const { return ok_; }

  // From the button press until the last byte is in the raw voice file.
  double run() {
    bx::SharedState& s = controller_->state();
    window_.view_voice_index().selectRow(0);
    const auto start = Clock::now();
    controller_->action_button_download_voice();
    const int expected = s.g_voice_expected_size.load();
    while (s.g_voice_received_size.load() < expected) {
      if (!controller_->port().readThreadRunning()) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto end = Clock::now();
    // The next watchdog tick finishes the clip (WAV and message), untimed.
    loop_.advance(100);
    if (!until([&] { return atRest(); }, 3)) return -1;
    return s.g_voice_received_size.load() == expected ? seconds(end - start) : -1;
  }

 private:
  bool atRest() {
    return controller_->linkAtRest() && !controller_->items_voice_index.empty();
  }
  // Driver ticks (virtual time) with a short real wait for the replies.
  template <typename Pred>
  bool until(Pred pred, int ticks) {
    for (int i = 0; i <= ticks; ++i) {
      for (int w = 0; w < 100 && !pred(); ++w) {
        loop_.waitForPosted(2);
        loop_.drain();
      }
      if (pred()) return true;
      loop_.advance(1000);
    }
    return false;
  }

  bx::RecordingWindow window_;
  bx::ManualLoop loop_;
  std::unique_ptr<bx::ViewController> controller_;
  bool ok_ = false;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Figures {
  double baseline;  // median
  double ours;
  double bestBaseline;
  double bestOurs;
};

bool measure(bool acknowledged, int runs, const fs::path& folder, Figures& figures) {
  const bx::sim::Config config = clipConfig(acknowledged);
  bx::sim::Instrument forBaseline(config);
  bx::sim::Instrument forUs(config);
  std::string error;
  if (!forBaseline.start(error) || !forUs.start(error)) {
    std::fprintf(stderr, "simulator: %s\n", error.c_str());
    return false;
  }
  const size_t expected = forUs.clipSize(0);
  Controller controller(forUs.slavePath(), (folder / "downloads").string());
  if (!controller.ok()) {
    std::fprintf(stderr, "the controller did not reach rest with the simulator\n");
    return false;
  }
  std::vector<double> base;
  std::vector<double> ours;
  // Alternate the two ways so that both see the same machine load.
  for (int i = 0; i < runs; ++i) {
    const double b = baselineRun(forBaseline.slavePath(), expected, acknowledged, (folder / "baseline.bin").string());
    const double o = controller.run();
    if (b <= 0 || o <= 0) {
      std::fprintf(stderr, "run %d failed (baseline %.3f s, ours %.3f s)\n", i, b, o);
      return false;
    }
    base.push_back(b);
    ours.push_back(o);
  }
  figures = {median(base), median(ours), *std::min_element(base.begin(), base.end()),
             *std::min_element(ours.begin(), ours.end())};
  const double mb = static_cast<double>(expected) / 1e6;
  std::printf("%s (\"%s\"), %.1f MB, %d runs each, median (best):\n", acknowledged ? "acknowledged" : "plain",
              acknowledged ? "vh" : "vr", mb, runs);
  std::printf("  plain loop   %.3f s (%.3f s)  %7.1f MB/s\n", figures.baseline, figures.bestBaseline,
              mb / figures.baseline);
  std::printf("  receive path %.3f s (%.3f s)  %7.1f MB/s\n", figures.ours, figures.bestOurs, mb / figures.ours);
  const double ratio = figures.baseline / figures.ours;
  std::printf("  ratio (baseline time / our time) %.3f (best %.3f)  target >= 0.9: %s\n", ratio,
              figures.bestBaseline / figures.bestOurs, ratio >= 0.9 ? "met" : "MISSED");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string pattern = (fs::temp_directory_path() / "bx-voice-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path folder = pattern;
  Figures plain{};
  Figures acked{};
  const bool ok = measure(false, runs, folder, plain) && measure(true, runs, folder, acked);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return ok ? 0 : 1;
}
