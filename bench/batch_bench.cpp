// "Download all new" over a pty to the unthrottled simulator: a batch of 50
// dives and 20 clips through the whole controller, against a plain loop that
// reads the same bytes over another pty in the same run. The time per item
// beyond its bytes splits into the paced protocol steps between items (the
// watchdog tick that finishes a clip, the closing "#detail" of a dive and
// its reply, the poll that starts the next item) and our own overhead: the
// time the main thread spends in our code (the flows, the WAV and CSV
// files, the marks, the runner). Our overhead per item must stay below 5 %
// of the paced steps. Then what the user waits for per dive at the real
// 1.2 MB/s: a batch of the 50 dives alone, from its start to its end, per
// dive, against the link time of the same dives over another pty at the
// same rate (each "lp" block and its closing "#detail" round trip; a dive
// has no specified wait beyond these): at most 1.5x. Min/median/max over
// the rounds; the figures also go to the table scripts/bench collects.
//
// Usage: batch_bench [rounds]   (default 5, short mode 1; BX_BENCH_DIR:
// where the files go, default the temporary folder)
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/view_controller.h"
#include "bench/bench_support.h"
#include "platform/event_loop.h"
#include "fake/recording_window.h"
#include "protocol/commands.h"
#include "sim/instrument.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDives = 50;
constexpr int kClips = 20;
constexpr bx::CalendarDay kToday{2026, 12, 18};
constexpr size_t kAckChunk = 2040;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bx::sim::Config batchConfig(long bytesPerSecond) {
  const bx::sim::Date reference{kToday.year, kToday.month, kToday.day};
  bx::sim::Config c = bx::sim::Config::forTrip(reference);
  c.bytesPerSecond = bytesPerSecond;
  c.clips.resize(kClips);
  c.dives = bx::sim::generateDives(reference, kDives);
  return c;
}

// The main loop with the time spent in every task and timer callback summed:
// the main thread's share of our work.
class TimingLoop : public bx::MainLoop {
 public:
  explicit TimingLoop(bx::EventLoop& inner) : inner_(inner) {}
  void post(Task task) override { inner_.post(timed(std::move(task))); }
  TimerId startTimer(int intervalMs, Task onTick) override { return inner_.startTimer(intervalMs, timed(std::move(onTick))); }
  void stopTimer(TimerId id) override { inner_.stopTimer(id); }
  bool isMainThread() const override { return inner_.isMainThread(); }
  void exit(int status) override { inner_.exit(status); }
  double busySeconds() const { return static_cast<double>(busyNs_.load()) / 1e9; }
  void resetBusy() { busyNs_.store(0); }

 private:
  Task timed(Task task) {
    return [this, task = std::move(task)] {
      const auto start = Clock::now();
      task();
      busyNs_ += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    };
  }
  bx::EventLoop& inner_;
  std::atomic<int64_t> busyNs_{0};
};

// The plain loop: raw pty, each clip's "vh" with its "vx" answers and each
// dive's "lp", reading exactly the item's bytes, nothing between items; with
// closing, each dive's "#detail" and its reply line too.
double bytesOnly(const bx::sim::Instrument& instrument, const std::vector<int>& recordings,
                 const std::vector<int>& logs, bool closing) {
  const int fd = ::open(instrument.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  std::vector<uint8_t> buffer(4096);
  bool ok = true;
  const auto readExactly = [&](size_t expected, bool acknowledged) {
    size_t got = 0;
    size_t unacked = 0;
    while (ok && got < expected) {
      const ssize_t n = ::read(fd, buffer.data(), std::min(buffer.size(), expected - got));
      if (n <= 0) {
        ok = false;
        break;
      }
      got += static_cast<size_t>(n);
      if (!acknowledged) continue;
      for (unacked += static_cast<size_t>(n); unacked >= kAckChunk; unacked -= kAckChunk) {
        ok = ok && ::write(fd, "vx\r\n", 4) == 4;
      }
    }
  };
  const auto send = [&](const std::string& command) {
    ok = ok && ::write(fd, command.data(), command.size()) == static_cast<ssize_t>(command.size());
  };
  const auto start = Clock::now();
  for (const int recording : recordings) {
    send(bx::cmd::voiceData(true, static_cast<unsigned long>(recording)));
    readExactly(instrument.clipSize(recording), true);
  }
  const auto readLine = [&] {
    char c = 0;
    while (ok && c != '\n') ok = ::read(fd, &c, 1) == 1;
  };
  for (const int log : logs) {
    send(bx::cmd::logBlock(log));
    readExactly(bx::sim::kDiveBlockBytes, false);
    if (closing) {
      send("#detail\r\n");
      readLine();
    }
  }
  const auto end = Clock::now();
  ::close(fd);
  return ok ? seconds(end - start) : -1;
}

struct Round {
  double total = 0;     // the batch, from its start to its end
  double bytes = 0;     // the plain loop's time for the same items
  double ours = 0;      // main-thread time in our code during the batch
  int items = 0;
};

// Drives the controller from a timer of the plain event loop (not timed):
// connect, then one batch per round, each into an empty Downloads folder.
class Bench {
 public:
  Bench(bx::sim::Instrument& instrument, bx::sim::Instrument& plain, fs::path folder, int rounds, bool divesOnly)
      : instrument_(instrument),
        plain_(plain),
        folder_(std::move(folder)),
        rounds_(rounds),
        divesOnly_(divesOnly),
        timing_(loop_) {
    bx::ControllerOptions options;
    options.today = [] { return kToday; };
    options.downloadsFolder = [this] { return (folder_ / "downloads").string(); };
    options.batchEnded = [this](const bx::BatchReport& report) { ended(report); };
    controller_ = std::make_unique<bx::ViewController>(window_, timing_, options);
  }

  bool run() {
    controller_->viewDidLoad();
    window_.comboBox_index_search_range().selectItem(5);  // five years: every dive
    controller_->SetIndexSearchDatatime();
    controller_->deviceExist.store(1);
    if (!controller_->openSerialPort(instrument_.slavePath(), 9600).empty()) return false;
    loop_.startTimer(5, [this] { step(); });
    loop_.startTimer(600000, [this] {
      std::fprintf(stderr, "batch_bench: timed out\n");
      loop_.exit(1);
    });
    return loop_.run() == 0;
  }

  const std::vector<Round>& rounds() const { return results_; }
  int clips() const { return controller_->rowCount(bx::TableId::Voice); }
  int dives() const { return controller_->rowCount(bx::TableId::Log); }

 private:
  void step() {
    if (running_ || !controller_->linkAtRest() || !window_.button_reconnect().isEnabled()) return;
    if (static_cast<int>(results_.size()) == rounds_) return loop_.exit(0);
    std::error_code error;
    fs::remove_all(folder_ / "downloads" / "Bnthvxdl" / "voice", error);
    fs::remove_all(folder_ / "downloads" / "Bnthvxdl" / "log", error);
    std::vector<bx::BatchItem> items;
    if (!divesOnly_) items = controller_->batchItems(bx::TableId::Voice, true);
    const auto dives = controller_->batchItems(bx::TableId::Log, true);
    items.insert(items.end(), dives.begin(), dives.end());
    recordings_.clear();
    logs_.clear();
    for (const auto& item : items) {
      const int number = controller_->rowNumber(item.table, item.row);
      (item.table == bx::TableId::Voice ? recordings_ : logs_).push_back(item.table == bx::TableId::Voice ? number - 1 : number);
    }
    running_ = true;
    timing_.resetBusy();
    started_ = Clock::now();
    if (!controller_->startBatch(std::move(items))) {
      std::fprintf(stderr, "batch_bench: the batch did not start\n");
      loop_.exit(1);
    }
  }

  void ended(const bx::BatchReport& report) {
    Round round;
    round.total = seconds(Clock::now() - started_);
    round.ours = timing_.busySeconds();
    round.items = report.items();
    const int saved = report.savedCount(bx::TableId::Voice) + report.savedCount(bx::TableId::Log);
    if (saved != round.items) {
      std::fprintf(stderr, "batch_bench: %d of %d items saved\n", saved, round.items);
      loop_.exit(1);
      return;
    }
    // The same items' bytes over the other pty, with the link at rest here.
    round.bytes = bytesOnly(plain_, recordings_, logs_, divesOnly_);
    if (round.bytes <= 0) {
      std::fprintf(stderr, "batch_bench: the plain loop failed\n");
      loop_.exit(1);
      return;
    }
    results_.push_back(round);
    running_ = false;
  }

  bx::sim::Instrument& instrument_;
  bx::sim::Instrument& plain_;
  fs::path folder_;
  int rounds_;
  bool divesOnly_;
  bx::EventLoop loop_;
  TimingLoop timing_;
  bx::RecordingWindow window_;
  std::unique_ptr<bx::ViewController> controller_;
  std::vector<Round> results_;
  std::vector<int> recordings_;
  std::vector<int> logs_;
  Clock::time_point started_;
  bool running_ = false;
};


// One batch setting over its rounds, with its own pair of simulators.
// Null when it did not run to its end.
std::unique_ptr<Bench> runBatches(const fs::path& folder, long bytesPerSecond, bool divesOnly, int rounds,
                                  std::unique_ptr<bx::sim::Instrument> (&instruments)[2]) {
  const bx::sim::Config config = batchConfig(bytesPerSecond);
  instruments[0] = std::make_unique<bx::sim::Instrument>(config);
  instruments[1] = std::make_unique<bx::sim::Instrument>(config);
  std::string error;
  if (!instruments[0]->start(error) || !instruments[1]->start(error)) {
    std::fprintf(stderr, "simulator: %s\n", error.c_str());
    return nullptr;
  }
  auto bench = std::make_unique<Bench>(*instruments[0], *instruments[1], folder, rounds, divesOnly);
  if (!bench->run() || bench->rounds().empty()) return nullptr;
  return bench;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::roundsFrom(argc, argv, 5);
  const bench::TempFolder folder("bx-batch-bench", std::getenv("BX_BENCH_DIR"));
  if (!folder.ok()) return 1;
  std::unique_ptr<bx::sim::Instrument> instruments[2];
  const auto runner = runBatches(folder.path(), 0, false, rounds, instruments);
  if (!runner) return 1;

  // Per item, in seconds.
  std::vector<double> bytes, beyond, paced, ours;
  for (const Round& r : runner->rounds()) {
    const double n = r.items;
    bytes.push_back(r.bytes / n);
    beyond.push_back((r.total - r.bytes) / n);
    ours.push_back(r.ours / n);
    paced.push_back((r.total - r.bytes - r.ours) / n);
  }
  std::printf("batch of %d clips and %d dives, %d rounds, unthrottled\n", runner->clips(), runner->dives(), rounds);
  const bench::Stats beyondStats = bench::summarize(beyond);
  const bench::Stats bytesStats = bench::summarize(bytes);
  bench::report({"batch_bench", "batch: time per item beyond its bytes", "ms", 1e3, beyondStats,
                 "its bytes alone, plain loop", bytesStats, "beyond / bytes (median)",
                 beyondStats.median / bytesStats.median, "", true});
  const bench::Stats oursStats = bench::summarize(ours);
  const bench::Stats pacedStats = bench::summarize(paced);
  const double ratio = oursStats.median / pacedStats.median * 100.0;
  bench::report({"batch_bench", "batch: our own overhead per item (main thread)", "ms", 1e3, oursStats,
                 "the paced protocol steps between items", pacedStats, "overhead / paced steps, % (median)", ratio,
                 "< 5 %", ratio < 5.0});

  // The dives alone at the real rate: what the user waits for per dive.
  std::unique_ptr<bx::sim::Instrument> realInstruments[2];
  const auto real = runBatches(folder.path(), bench::kRealBytesPerSecond, true, rounds, realInstruments);
  if (!real) return 1;
  std::vector<double> perDive, linkPerDive;
  for (const Round& r : real->rounds()) {
    perDive.push_back(r.total / r.items);
    linkPerDive.push_back(r.bytes / r.items);
  }
  std::printf("batch of %d dives at 1.2 MB/s, %d rounds\n", real->dives(), rounds);
  bench::Figure dive{"batch_bench", "batch of dives at 1.2 MB/s: time per dive, start to end", "ms", 1e3,
                     bench::summarize(perDive), "the link time per dive (its block and closing \"#detail\")",
                     bench::summarize(linkPerDive), "ours median / baseline median", 0, "<= 1.5", true};
  dive.ratio = dive.ours.median / dive.baseline.median;
  dive.met = dive.ratio <= 1.5;
  bench::report(dive);
  return 0;
}
