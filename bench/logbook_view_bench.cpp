// Opening the window's Logbook page with 1000 and 10000 saved dives: the time
// from the switch to the page, in a window already shown, to its list
// filled and painted, and the growth of the peak memory,
// against reading the same CSV files with the CSV reader alone, each in a
// fresh child process, rounds interleaved so both meet the same page cache.
// Targets: at most 1.5x the reader, and per-dive cost growing linearly (the
// 10000-dive figure per dive at most 1.3x the 1000-dive one).
//
// Usage: logbook_view_bench   (children: --child view|reader DIR)
#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <filesystem>

#include "bench/bench_support.h"
#include "bench/saved_logbook_bench_support.h"
#include "desktop/clip_player.h"
#include "desktop/logbook_view.h"
#include "logbook/logbook_export.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRounds = 3;

// Plays nothing: the page needs a player, the benchmark no sound.
class SilentPlayer : public bx::ClipPlayer {
 public:
  bool play(const std::string&) override { return true; }
  void stop() override {}
  State state() const override { return State::Stopped; }
  std::int64_t positionMs() const override { return 0; }
  std::int64_t durationMs() const override { return 0; }
  std::string source() const override { return {}; }
  std::string errorText() const override { return {}; }
};

int child(const std::string& task, const std::string& dir) {
  if (task == "reader") {
    const long before = bench::peakRssKb();
    const double t0 = bench::monotonicSeconds();
    std::vector<std::string> names;
    std::string error;
    if (!bx::ListDiveCsvNames(dir + "/log", names, error)) return 1;
    size_t read = 0;
    for (const auto& name : names) read += bx::ReadDiveCsvFile(dir + "/log/" + name).ok();
    std::printf("%.6f %ld %zu\n", bench::monotonicSeconds() - t0, bench::peakRssKb() - before, read);
    return 0;
  }
  const bench::OffscreenApp app;
  SilentPlayer player;
  bx::DataPaths paths;
  paths.logFolder = dir + "/log";
  paths.voiceFolder = dir + "/voice";
  // As in the window: the page is a tab of a window already on screen (its
  // fonts read, its backing store made), and the user switches to it.
  QStackedWidget pages;
  pages.addWidget(new QLabel(QStringLiteral("Instrument")));
  auto* view = new bx::LogbookView(player, {[paths] { return paths; }, {}, {}});
  pages.addWidget(view);
  pages.resize(1000, 700);
  pages.show();
  while (!pages.windowHandle() || !pages.windowHandle()->isExposed())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QApplication::processEvents();  // painted
  const long before = bench::peakRssKb();
  const double t0 = bench::monotonicSeconds();
  pages.setCurrentWidget(view);  // reads the folders
  while (!view->loaded()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QApplication::processEvents();  // and paints the list
  std::printf("%.6f %ld %d\n", bench::monotonicSeconds() - t0, bench::peakRssKb() - before,
              view->list()->topLevelItemCount());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return child(argv[2], argv[3]);
  bench::TempFolder top("bx-logbook-view-bench");
  const int sizes[] = {1000, 10000};
  bench::Stats view[2], reader[2];
  double peakView[2] = {}, peakReader[2] = {};
  for (int s = 0; s < 2; ++s) {
    const std::string dir = (top.path() / std::to_string(sizes[s])).string();
    if (!bench::makeSavedFolder(dir, sizes[s])) return 1;
    std::vector<double> v, r, numbers;
    for (int round = 0; round < kRounds + 1; ++round) {
      if (!bench::inChild("view", dir, numbers, 3) || numbers[2] < sizes[s]) return 1;
      if (round > 0) v.push_back(numbers[0]);  // the first round warms the cache
      peakView[s] = std::max(peakView[s], numbers[1]);
      if (!bench::inChild("reader", dir, numbers, 3) || numbers[2] != sizes[s]) return 1;
      if (round > 0) r.push_back(numbers[0]);
      peakReader[s] = std::max(peakReader[s], numbers[1]);
    }
    view[s] = bench::summarize(v);
    reader[s] = bench::summarize(r);
    const double ratio = view[s].median / reader[s].median;
    bench::report({"logbook_view_bench", "Logbook page of " + std::to_string(sizes[s]) + " dives, shown to listed",
                   "ms", 1e3, view[s], "the CSV reader over the same files", reader[s], "page / reader", ratio,
                   "<= 1.5", ratio <= 1.5});
    std::printf("  peak memory growth: page %.0f KB, reader %.0f KB\n", peakView[s], peakReader[s]);
  }
  const double growth = (view[1].median / sizes[1]) / (view[0].median / sizes[0]);
  std::printf("per-dive time, 10000 against 1000 dives: %.2fx (linear: at most 1.3x): %s\n", growth,
              growth <= 1.3 ? "met" : "MISSED");
  return 0;
}
