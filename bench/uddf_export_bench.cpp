// Logbook export of 100 and of 1000 dives (504 records each, CSVs made by the
// CSV writer, one saved clip per dive): time over 5 rounds (min / median /
// max; short mode: 100 dives, 1 round) and peak memory, against a baseline
// in the same run that reads the same CSV bytes and writes as many bytes as
// the UDDF file has with a plain read/write loop, then fsyncs it (the export
// makes its file durable too). Memory is the growth of the peak resident set (VmHWM)
// inside a fresh child process (this program run again), so that one
// measurement does not inherit the other's peak. Per-dive figures side by side show whether
// the export grows linearly.
//
// Usage: uddf_export_bench [rounds]   (children: --child export|baseline DIR)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "logbook/csv_writer.h"
#include "logbook/dive_log_text.h"
#include "logbook/logbook_export.h"
#include "sim/content.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Peak resident set of this process image. VmHWM belongs to the address
// space, which exec makes new; getrusage's maxrss would carry the parent's
// peak across fork and exec.
long peakRssKb() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  }
  std::fclose(status);
  return kb;
}

// A folder with `dives` CSVs of 504 records, two a day, and a clip in each.
bool makeFolder(const fs::path& root, int dives) {
  fs::create_directories(root / "logs");
  fs::create_directories(root / "voice");
  for (int i = 0; i < dives; ++i) {
    bx::sim::Dive d;
    d.date = bx::sim::Date{2020, 1, 1}.plusDays(i / 2);
    d.entryHour = i % 2 == 0 ? 0 : 4;  // 09:00 and 13:00 JST
    d.entryMinute = i % 60;
    d.diveTimeMinutes = 168;  // 504 records of 20 s
    const auto sim = bx::sim::encodeDiveBlock(d);
    const bx::DiveLogBlock block(sim.begin(), sim.end());
    if (!bx::DiveLogCsvSave(&block, (root / "logs" / bx::DiveLogCsvFileName(block)).string())) return false;
    char clip[64];
    std::snprintf(clip, sizeof clip, "%04d-%02d-%02d_%02d-%02d_1_voice.wav", d.date.year, d.date.month, d.date.day,
                  d.entryHour + 9, d.entryMinute + 5);
    std::FILE* f = std::fopen((root / "voice" / clip).c_str(), "wb");
    if (!f) return false;
    std::fclose(f);
  }
  return true;
}

bool runExport(const fs::path& root) {
  const auto report =
      bx::ExportLogbook({(root / "logs").string(), (root / "voice").string(), (root / "logbook.uddf").string(), {}, 0});
  if (!report.ok()) std::fprintf(stderr, "export failed: %s\n", report.error.c_str());
  return report.ok();
}

// Every CSV read and as many bytes as the UDDF has written, through one buffer.
bool runBaseline(const fs::path& root) {
  std::array<char, 64 * 1024> buffer;
  for (const auto& entry : fs::directory_iterator(root / "logs")) {
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
  }
  const auto size = fs::file_size(root / "logbook.uddf");
  const int out = ::open((root / "baseline.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return false;
  std::memset(buffer.data(), 'x', buffer.size());
  for (uintmax_t done = 0; done < size;) {
    const size_t n = static_cast<size_t>(std::min<uintmax_t>(buffer.size(), size - done));
    if (::write(out, buffer.data(), n) != static_cast<ssize_t>(n)) return false;
    done += n;
  }
  const bool synced = ::fsync(out) == 0;
  return ::close(out) == 0 && synced;
}

struct Measure {
  double seconds;
  long peakGrowthKb;
};

// Runs one task in a fresh child; it prints its time and peak growth.
bool inChild(const char* task, const fs::path& root, Measure& m) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::execl("/proc/self/exe", "uddf_export_bench", "--child", task, root.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  char text[128] = {};
  const ssize_t n = ::read(pipeFds[0], text, sizeof text - 1);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return n > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         std::sscanf(text, "%lf %ld", &m.seconds, &m.peakGrowthKb) == 2;
}

int child(const std::string& task, const fs::path& root) {
  const long before = peakRssKb();
  const auto t0 = Clock::now();
  const bool ok = task == "export" ? runExport(root) : runBaseline(root);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("%.6f %ld\n", seconds, peakRssKb() - before);
  return ok ? 0 : 1;
}

struct Figures {
  double min, median, max;
  long peakKb;
};

Figures summarise(std::vector<Measure> runs) {
  std::sort(runs.begin(), runs.end(), [](const Measure& a, const Measure& b) { return a.seconds < b.seconds; });
  long peak = 0;
  for (const auto& r : runs) peak = std::max(peak, r.peakGrowthKb);
  return {runs.front().seconds, runs[runs.size() / 2].seconds, runs.back().seconds, peak};
}

// Seconds of the rounds, for the table.
bench::Stats secondsOf(const std::vector<Measure>& runs) {
  std::vector<double> values;
  for (const auto& r : runs) values.push_back(r.seconds);
  return bench::summarize(values);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return child(argv[2], argv[3]);
  const int rounds = bench::roundsFrom(argc, argv, 5);
  const int sizeCount = bench::shortMode() ? 1 : 2;

  std::string pattern = (fs::temp_directory_path() / "bx-uddf-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path top = pattern;
  const int sizes[] = {100, 1000};
  Figures exportFigures[2], baselineFigures[2];
  uintmax_t uddfBytes[2] = {};
  for (int s = 0; s < sizeCount; ++s) {
    const fs::path root = top / std::to_string(sizes[s]);
    if (!makeFolder(root, sizes[s]) || !runExport(root)) return 1;  // also warms the page cache
    uddfBytes[s] = fs::file_size(root / "logbook.uddf");
    std::vector<Measure> exports, baselines;
    for (int round = 0; round < rounds; ++round) {  // interleaved: both see the same cache
      Measure e{}, b{};
      if (!inChild("export", root, e) || !inChild("baseline", root, b)) return 1;
      exports.push_back(e);
      baselines.push_back(b);
    }
    exportFigures[s] = summarise(exports);
    baselineFigures[s] = summarise(baselines);
    const std::string dives = std::to_string(sizes[s]) + " dives";
    bench::Figure time{"uddf_export", "export of " + dives, "ms", 1e3, secondsOf(exports),
                       "reading the CSVs, writing as many bytes, fsync", secondsOf(baselines),
                       "ours median / baseline median", 0, "<= 2", true};
    time.ratio = time.ours.median / time.baseline.median;
    time.met = time.ratio <= 2;
    bench::report(time);
    std::vector<double> exportPeak, basePeak;
    for (const auto& e : exports) exportPeak.push_back(static_cast<double>(e.peakGrowthKb));
    for (const auto& b : baselines) basePeak.push_back(static_cast<double>(b.peakGrowthKb));
    bench::Figure peak{"uddf_export", "peak memory growth, export of " + dives, "MB", 1.0 / 1024,
                       bench::summarize(exportPeak), "the baseline's", bench::summarize(basePeak),
                       "ours max, MB", exportFigures[s].peakKb / 1024.0, "<= 30 MB", true};
    peak.met = peak.ratio <= 30;
    bench::report(peak);
  }
  if (sizeCount < 2) {
    std::error_code ec;
    fs::remove_all(top, ec);
    return 0;
  }

  std::printf("Logbook export, 504 records and one clip per dive, %d rounds\n", rounds);
  std::printf("%-34s %14s %14s\n", "", "100 dives", "1000 dives");
  std::printf("%-34s %14ju %14ju\n", "UDDF bytes", uddfBytes[0], uddfBytes[1]);
  for (int s = 0; s < 2; ++s) {
    const auto& e = exportFigures[s];
    const auto& b = baselineFigures[s];
    std::printf("%5d dives: export    min %8.1f ms  median %8.1f ms  max %8.1f ms  peak +%ld KB\n", sizes[s],
                e.min * 1e3, e.median * 1e3, e.max * 1e3, e.peakKb);
    std::printf("%5d dives: baseline  min %8.1f ms  median %8.1f ms  max %8.1f ms  peak +%ld KB\n", sizes[s],
                b.min * 1e3, b.median * 1e3, b.max * 1e3, b.peakKb);
  }
  const auto perDive = [](double seconds, int dives) { return seconds * 1e6 / dives; };
  std::printf("%-34s %14.1f %14.1f\n", "export us per dive (median)", perDive(exportFigures[0].median, 100),
              perDive(exportFigures[1].median, 1000));
  std::printf("%-34s %14.1f %14.1f\n", "baseline us per dive (median)", perDive(baselineFigures[0].median, 100),
              perDive(baselineFigures[1].median, 1000));
  std::printf("%-34s %14.2f %14.2f\n", "export / baseline (median)", exportFigures[0].median / baselineFigures[0].median,
              exportFigures[1].median / baselineFigures[1].median);
  std::printf("%-34s %14.1f %14.1f\n", "export peak KB per dive", exportFigures[0].peakKb / 100.0,
              exportFigures[1].peakKb / 1000.0);
  // The fixed buffers (read, compose, file) sit in both peaks; what each
  // further dive adds is the difference over the 900 more dives.
  std::printf("%-34s %29.1f\n", "peak KB per further dive", (exportFigures[1].peakKb - exportFigures[0].peakKb) / 900.0);
  std::printf("%-34s %29.1f\n", "UDDF KB per dive (never in memory)", uddfBytes[1] / 1024.0 / 1000);
  std::printf("time per dive 1000 vs 100: %.2f (1.00 is linear); peak per dive 1000 vs 100: %.2f\n",
              perDive(exportFigures[1].median, 1000) / perDive(exportFigures[0].median, 100),
              (exportFigures[1].peakKb / 1000.0) / std::max(1.0, exportFigures[0].peakKb / 100.0));
  std::error_code ec;
  fs::remove_all(top, ec);
  return 0;
}
