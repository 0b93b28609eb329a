// Time of the dive log index walk over 1000 dives: the real controller (with
// a recording window and virtual ticks) from "lh" to the reply of the closing
// "#detail", against the unthrottled simulator on a pty. The baseline is a
// plain request/response loop on the same kind of pty: "lp%06d\r\n" out,
// 4096 bytes back, written in the simulator's chunk size, read until whole.
// Also timed, to show where the time goes: the same plain loop against the
// simulator, and the walk with a search date past every dive (no rows).
// All run in this process, interleaved over several rounds; the figures are
// medians.
//
// Usage: dive_index_bench [dives] [rounds]   (default 1000, 9; short mode 3 rounds)
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/view_controller.h"
#include "bench/bench_support.h"
#include "fake/recording_window.h"
#include "platform/manual_loop.h"
#include "sim/instrument.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr bx::sim::Date kReference{2026, 12, 18};

// The simulated instrument of both runs against it: unthrottled, 1000 dives.
bx::sim::Config benchConfig(int dives) {
  bx::sim::Config c = bx::sim::Config::forDate(kReference);
  c.dives = bx::sim::generateDives(kReference, dives);
  c.bytesPerSecond = 0;
  return c;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool writeAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void makeRaw(int fd) {
  termios t{};
  ::tcgetattr(fd, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(fd, TCSANOW, &t);
}

// The host side of a plain loop: "lp" for logs count-1 down to 0, each block
// read whole before the next request. Milliseconds, or -1 on a failed read.
double askForBlocks(int port, int count) {
  std::vector<uint8_t> in(4096);
  const auto start = Clock::now();
  for (int i = count - 1; i >= 0; --i) {
    char command[16];
    const int length = std::snprintf(command, sizeof command, "lp%06d\r\n", i);
    writeAll(port, command, static_cast<size_t>(length));
    for (size_t got = 0; got < in.size();) {
      const ssize_t n = ::read(port, in.data() + got, in.size() - got);
      if (n <= 0) return -1;
      got += static_cast<size_t>(n);
    }
  }
  return millis(Clock::now() - start);
}

// The baseline: a replier on the master answers every "lp" line with a
// 4096-byte block in chunkBytes writes; the host side on the slave asks for
// `count` blocks one after the other and reads each one whole.
double plainLoopMillis(int count, size_t chunkBytes) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -1;
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) return -1;
  makeRaw(master);
  makeRaw(slave);
  std::atomic<bool> stop{false};
  std::thread replier([&] {
    std::vector<uint8_t> block(4096);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
    std::string pending;
    char buf[256];
    while (!stop.load()) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) continue;
      pending.append(buf, static_cast<size_t>(n));
      for (size_t end; (end = pending.find("\r\n")) != std::string::npos; pending.erase(0, end + 2)) {
        for (size_t at = 0; at < block.size(); at += chunkBytes) {
          writeAll(master, block.data() + at, std::min(chunkBytes, block.size() - at));
        }
      }
    }
  });
  const double elapsed = askForBlocks(slave, count);
  stop.store(true);
  replier.join();
  ::close(slave);
  ::close(master);
  return elapsed;
}

// The same loop against the simulator: what the instrument side costs.
double simulatorLoopMillis(bx::sim::Instrument& instrument, int count) {
  const int port = ::open(instrument.slavePath().c_str(), O_RDWR | O_NOCTTY);
  if (port < 0) return -1;
  makeRaw(port);
  const double elapsed = askForBlocks(port, count);
  ::close(port);
  return elapsed;
}

class Walk {
 public:
  explicit Walk(int dives) : instrument_(benchConfig(dives)) {
    std::string pattern = (fs::temp_directory_path() / "bx-index-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    downloads_ = pattern;
    bx::ControllerOptions options;
    options.today = [] { return bx::CalendarDay{kReference.year, kReference.month, kReference.day}; };
    options.downloadsFolder = [this] { return downloads_; };
    controller_ = std::make_unique<bx::ViewController>(window_, loop_, options);
  }
  ~Walk() {
    controller_.reset();
    instrument_.stop();
    std::error_code ignored;
    fs::remove_all(downloads_, ignored);
  }

  // Identification and the first index load (which warms everything up).
  bool connect() {
    std::string error;
    if (!instrument_.start(error)) {
      std::fprintf(stderr, "simulator: %s\n", error.c_str());
      return false;
    }
    controller_->viewDidLoad();
    controller_->deviceExist.fetch_add(1);
    if (!controller_->openSerialPort(instrument_.slavePath(), 9600).empty()) return false;
    if (!until([&] { return controller_->port().readThreadRunning(); })) return false;
    // Ticks during the walk find nothing to do; the walk paces itself.
    for (int tick = 0; tick < 300 && !atRest(); ++tick) {
      loop_.advance(1000);
      until([&] { return atRest(); }, 200);
    }
    return atRest();
  }

  // One walk, from the tick that sends "lh" to the reply of "#detail". With
  // listRows false the search date lies past every dive: the same blocks,
  // no row made or handed to the main thread.
  double walkMillis(bool listRows) {
    const int searchDate = engine().searchDate();
    if (!listRows) engine().setSearchDate(99991231);
    engine().placeAutoIndex(true);
    engine().placeAt(bx::TX_LOG_HISTORY);
    const auto start = Clock::now();
    loop_.advance(1000);
    const bool ended = until([&] { return atRest(); }, 60000);
    const double elapsed = millis(Clock::now() - start);
    engine().setSearchDate(searchDate);
    return ended && controller_->items_log_index.size() == (listRows ? rows_ : 0) ? elapsed : -1;
  }

  size_t rows() const { return controller_->items_log_index.size(); }
  void expectRows(size_t rows) { rows_ = rows; }
  size_t expectedRows() const { return rows_; }

 private:
  bx::LinkEngine& engine() { return controller_->engine(); }
  bool atRest() {
    return controller_->linkAtRest();
  }
  // Runs posted tasks as they come (the rows are added on the main thread).
  template <class Pred>
  bool until(Pred pred, int timeoutMs = 5000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      loop_.drain();
      if (pred()) return true;
      if (Clock::now() > end) return false;
      loop_.waitForPosted(1);
    }
  }

  bx::sim::Instrument instrument_;
  std::string downloads_;
  bx::ManualLoop loop_;
  bx::RecordingWindow window_;
  std::unique_ptr<bx::ViewController> controller_;
  size_t rows_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int dives = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : bench::shortMode() ? 3 : 9;
  if (dives <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: dive_index_bench [dives] [rounds]\n");
    return 2;
  }

  Walk walk(dives);
  if (!walk.connect()) {
    std::fprintf(stderr, "the controller did not reach rest after identification and the first load\n");
    return 1;
  }
  walk.expectRows(walk.rows());
  const size_t chunk = bx::sim::Config{}.blockChunkBytes;

  bx::sim::Instrument simulator(benchConfig(dives));
  std::string error;
  if (!simulator.start(error)) {
    std::fprintf(stderr, "simulator: %s\n", error.c_str());
    return 1;
  }

  std::vector<double> walks, plains, simulated, noRows, ratios;
  for (int r = 0; r < rounds; ++r) {
    // Interleaved, so that all see the same state of the machine.
    plains.push_back(plainLoopMillis(dives, chunk));
    walks.push_back(walk.walkMillis(true));
    simulated.push_back(simulatorLoopMillis(simulator, dives));
    noRows.push_back(walk.walkMillis(false));
    std::printf("round %d: walk %.1f ms, plain loop %.1f ms, against the simulator %.1f ms, walk listing no row %.1f ms\n",
                r + 1, walks.back(), plains.back(), simulated.back(), noRows.back());
    if (plains.back() < 0 || walks.back() < 0 || simulated.back() < 0 || noRows.back() < 0) {
      std::fprintf(stderr, "round %d failed\n", r + 1);
      return 1;
    }
    ratios.push_back(walks.back() / plains.back());
  }
  // Medians: other work on the machine makes single rounds jump.
  const double walkMs = median(walks), plainMs = median(plains), ratio = median(ratios);
  std::printf("dives: %d, rows listed: %zu, block chunk: %zu bytes; medians of %d rounds\n", dives,
              walk.expectedRows(), chunk, rounds);
  std::printf("index walk:  %.1f ms (%.1f us per dive)\n", walkMs, walkMs * 1000 / dives);
  std::printf("plain loop:  %.1f ms (%.1f us per block)\n", plainMs, plainMs * 1000 / dives);
  std::printf("plain loop against the simulator: %.1f ms (%.2f x the plain loop: the instrument side's share)\n",
              median(simulated), median(simulated) / plainMs);
  std::printf("walk listing no row: %.1f ms (%.2f x the plain loop; the rest of the walk is the rows handed to the "
              "main thread)\n",
              median(noRows), median(noRows) / plainMs);
  std::printf("ratio walk / plain loop: %.2f (target at most 1.50): %s\n", ratio, ratio <= 1.5 ? "met" : "MISSED");
  bench::Figure f{"dive_index", "index walk of " + std::to_string(dives) + " dives", "ms", 1,
                  bench::summarize(walks), "plain lp loop on a pty", bench::summarize(plains),
                  "median of the rounds' walk / plain loop", ratio, "<= 1.5", ratio <= 1.5};
  bench::report(f);
  return 0;
}
