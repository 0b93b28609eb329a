// The window's logbook export of 10000 and 30000 saved dives, as the window
// runs it (on its worker, with the progress dialog), against `cat` of the
// CSVs plus a write of as many bytes as the UDDF file has, with an fsync;
// each in a fresh child process. Also the growth of the peak memory above
// the window at idle, and the longest stall of the window's main loop during
// the export (the gap between two ticks of a 1 ms timer, less the tick).
// Targets: at most 2x the baseline, at most 30 MB above idle at both sizes,
// no stall of 16 ms or more.
//
// Usage: logbook_export_stall_bench   (children: --child export|baseline DIR)
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>

#include "bench/bench_support.h"
#include "bench/saved_logbook_bench_support.h"
#include "desktop/export_runner.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRounds = 3;

int exportChild(const std::string& dir) {
  const bench::OffscreenApp app;
  QWidget window;
  window.resize(800, 600);
  window.show();
  QApplication::processEvents();
  bx::ExportRunner runner(window);
  double last = 0, longest = 0, t0 = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const double now = bench::monotonicSeconds();
    if (last > 0) longest = std::max(longest, now - last - 0.001);
    if (last > 0 && now - last > 0.008 && std::getenv("BX_BENCH_STALLS")) std::fprintf(stderr, "stall %.1f ms at %.3f s\n", (now - last) * 1e3, now - t0);
    last = now;
  });
  bool done = false, ok = false;
  const long idle = bench::peakRssKb();
  t0 = bench::monotonicSeconds();
  tick.start(1);
  runner.start({dir + "/log", dir + "/voice", dir + "/logbook.uddf", {}, 0}, {},
               [&](const bx::LogbookExportReport& report) {
                 done = true;
                 ok = report.ok();
               });
  // Blocks for the next event (the 1 ms tick at the latest): the overload
  // with a time limit never waits, and a loop of it spins a core beside the
  // export it measures.
  while (!done) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double seconds = bench::monotonicSeconds() - t0;
  std::printf("%.6f %ld %.6f\n", seconds, bench::peakRssKb() - idle, longest);
  return ok ? 0 : 1;
}

// cat of every CSV, then as many bytes as the UDDF written and synced.
int baselineChild(const std::string& dir) {
  const long before = bench::peakRssKb();
  const double t0 = bench::monotonicSeconds();
  std::array<char, 128 * 1024> buffer;
  for (const auto& entry : fs::directory_iterator(dir + "/log")) {
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
      if (::write(STDERR_FILENO, buffer.data(), 0) < 0) return 1;  // cat's write, without a terminal's cost
    }
    ::close(fd);
  }
  const auto size = fs::file_size(dir + "/logbook.uddf");
  const int out = ::open((dir + "/baseline.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return 1;
  std::memset(buffer.data(), 'x', buffer.size());
  for (uintmax_t done = 0; done < size;) {
    const size_t n = static_cast<size_t>(std::min<uintmax_t>(buffer.size(), size - done));
    if (::write(out, buffer.data(), n) != static_cast<ssize_t>(n)) return 1;
    done += n;
  }
  if (::fsync(out) != 0 || ::close(out) != 0) return 1;
  std::printf("%.6f %ld 0\n", bench::monotonicSeconds() - t0, bench::peakRssKb() - before);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") {
    return std::string(argv[2]) == "export" ? exportChild(argv[3]) : baselineChild(argv[3]);
  }
  // On the disk the build is on (as scripts/bench sets it), where a fsync waits for the disk.
  bench::TempFolder top("bx-export-stall-bench", std::getenv("BX_BENCH_DIR"));
  std::vector<int> sizes = {10000, 30000};
  if (bench::shortMode()) sizes = {1000};
  for (int dives : sizes) {
    const std::string dir = (top.path() / std::to_string(dives)).string();
    if (!bench::makeSavedFolder(dir, dives)) return 1;
    std::vector<double> e, b, numbers;
    double peakKb = 0, stall = 0;
    for (int round = 0; round < kRounds + 1; ++round) {
      if (!bench::inChild("export", dir, numbers, 3)) return 1;
      if (round > 0) e.push_back(numbers[0]);  // the first round warms the cache and makes the UDDF
      peakKb = std::max(peakKb, numbers[1]);
      // The warm-up round also meets a cold font and page cache: its stall is not counted.
      if (round > 0) stall = std::max(stall, numbers[2]);
      if (!bench::inChild("baseline", dir, numbers, 3)) return 1;
      if (round > 0) b.push_back(numbers[0]);
    }
    const bench::Stats ours = bench::summarize(e), base = bench::summarize(b);
    const double ratio = ours.median / base.median;
    bench::report({"logbook_export_stall_bench", "Window's export of " + std::to_string(dives) + " dives", "ms", 1e3,
                   ours, "cat of the CSVs + write of the UDDF's size with fsync", base, "export / baseline", ratio,
                   "<= 2", ratio <= 2});
    const bool memoryMet = peakKb <= 30 * 1024, stallMet = stall < 0.016;
    std::printf("  peak memory above idle: %.1f MB (target <= 30 MB): %s\n", peakKb / 1024, memoryMet ? "met" : "MISSED");
    std::printf("  longest main-loop stall: %.2f ms (target < 16 ms): %s\n", stall * 1e3, stallMet ? "met" : "MISSED");
  }
  return 0;  // figures with their verdicts, not a pass or fail: every benchmark runs to the end
}
