// Start-up to a shown window: the application (as bnthvxdl starts it, with
// the host's USB registry) against a minimal Qt Widgets window, all run as
// fresh processes, alternating, in the same run. The minimal window runs
// twice: inside the probe program, linked as ours (the target's baseline:
// it leaves out what the libraries cost to load), and as a program linked
// with Qt Widgets alone (what a user of any Qt program waits for; shown
// beside it, so that the libraries' share is seen). The time runs from the
// spawn to the first expose of the window. The minimal window has the size
// ours showed (what a window costs to show grows with its area). Three
// Downloads folders: empty,
// and with 10000 and 30000 saved dives (CSV files) and as many saved clips
// (WAV files), as a lifetime of dives leaves them: what the application
// does with them at start-up must not keep the window from showing. (The
// files' contents are one dive's CSV and a bare WAV header: the names and
// the count are what a listing of the folders meets.)
//
// Usage: startup_bench [rounds]   (default 15, short mode 3; one warm-up
// round is not counted; BX_BENCH_DIR: where the folders go)
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM is set.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "logbook/csv_writer.h"
#include "logbook/dive_log_text.h"
#include "sim/content.h"
#include "voice/wav_writer.h"

extern char** environ;

namespace {

long long monotonicNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Milliseconds from spawn to "shown", or a negative value on failure; the
// size of the window shown into *size when asked.
double timeToShown(const char* program, const std::string& mode, std::string* size = nullptr) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const char* argv[] = {program, mode.empty() ? nullptr : mode.c_str(), nullptr};
  pid_t pid = 0;
  const long long start = monotonicNs();
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return -1;
  }
  std::string text;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  long long shown = 0;
  int width = 0, height = 0;
  if (std::sscanf(text.c_str(), "shown %lld %d %d", &shown, &width, &height) != 3) return -1;
  if (size) *size = std::to_string(width) + "x" + std::to_string(height);
  return static_cast<double>(shown - start) / 1e6;
}

// count saved dives and as many saved clips below downloads/Bnthvxdl.
bool fillDownloads(const std::filesystem::path& downloads, int count) {
  namespace fs = std::filesystem;
  const fs::path log = downloads / "Bnthvxdl" / "log";
  const fs::path voice = downloads / "Bnthvxdl" / "voice";
  fs::create_directories(log);
  fs::create_directories(voice);
  if (count == 0) return true;
  std::string csv;
  const std::string header(bx::kWaveHeaderSize, '\0');
  for (int i = 0; i < count; ++i) {
    bx::sim::Dive d;
    d.date = bx::sim::Date{2000, 1, 1}.plusDays(i / 3);
    d.entryHour = i % 3 * 3;
    d.diveTimeMinutes = 40 + i % 20;
    const auto encoded = bx::sim::encodeDiveBlock(d);
    const bx::DiveLogBlock block(encoded.begin(), encoded.end());
    const fs::path path = log / bx::DiveLogCsvFileName(block);
    if (csv.empty()) {
      if (!bx::DiveLogCsvSave(&block, path.string())) return false;
      std::ifstream in(path, std::ios::binary);
      csv.assign(std::istreambuf_iterator<char>(in), {});
    }
    char clip[64];
    std::snprintf(clip, sizeof clip, "%04d-%02d-%02d_%02d-%02d_%d_voice.wav", d.date.year, d.date.month, d.date.day,
                  d.entryHour + 9, 10 + i % 40, 1 + i % 30);
    std::ofstream(path, std::ios::binary) << csv;
    std::ofstream(voice / clip, std::ios::binary) << header;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = bench::roundsFrom(argc, argv, 15, 3);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The application makes its folders below Downloads: keep them out of the user's.
  const bench::TempFolder folder("bnthvxdl-startup-bench", std::getenv("BX_BENCH_DIR"));
  if (!folder.ok()) return 1;
  std::vector<int> counts = {0, 10000, 30000};
  if (bench::shortMode()) counts = {0, 10000};
  for (const int count : counts) {
    const std::filesystem::path downloads = folder.path() / std::to_string(count);
    if (!fillDownloads(downloads, count)) {
      std::fprintf(stderr, "startup_bench: could not fill %s\n", downloads.c_str());
      return 1;
    }
    ::setenv("XDG_DOWNLOAD_DIR", downloads.c_str(), 1);
    std::vector<double> app, minimal, alone;
    std::string size;
    for (int round = 0; round <= rounds; ++round) {
      // The minimal window as large as ours showed in the warm-up round.
      const double a = timeToShown(BX_PROBE_PATH, "app", round == 0 ? &size : nullptr);
      if (round == 0) ::setenv("BX_PROBE_WINDOW_SIZE", size.c_str(), 1);
      const double m = timeToShown(BX_PROBE_PATH, "minimal");
      const double q = timeToShown(BX_MINIMAL_PROBE_PATH, "");
      if (a < 0 || m < 0 || q < 0) {
        std::fprintf(stderr, "a probe did not show its window\n");
        return 1;
      }
      if (round == 0) continue;  // warm-up: file caches, font cache
      app.push_back(a);
      minimal.push_back(m);
      alone.push_back(q);
    }
    const std::string saved = count == 0 ? std::string("an empty Downloads folder")
                                         : std::to_string(count) + " saved dives + " + std::to_string(count) + " clips";
    std::printf("== start-up to a shown window (platform %s), %s\n", std::getenv("QT_QPA_PLATFORM"), saved.c_str());
    bench::Figure f{"startup", "spawn to the window shown, " + saved, "ms", 1, bench::summarize(app),
                    "minimal Qt Widgets window as large as ours (" + size + "), in a program linked as ours",
                    bench::summarize(minimal),
                    "ours median / baseline median", 0, "<= 1.3", true};
    f.ratio = f.ours.median / f.baseline.median;
    f.met = f.ratio <= 1.3;
    bench::report(f);
    // What loading our libraries costs before any of our code runs.
    bench::Figure linked{"startup", "spawn to the window shown, " + saved + ", against a program linked with Qt Widgets alone",
                         "ms", 1, bench::summarize(app), "the same minimal window, linked with Qt Widgets alone",
                         bench::summarize(alone), "ours median / baseline median", 0, "", false};
    linked.ratio = linked.ours.median / linked.baseline.median;
    bench::report(linked);
  }
  return 0;
}
