#pragma once
// What every benchmark shares: rounds summarised as min, median and max,
// one line per figure beside its baseline, and the same figure as a row of
// the markdown table that scripts/bench collects (the file named by
// BX_BENCH_TABLE, appended to; nothing is written when it is unset).
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct Stats {
  double min = 0, median = 0, max = 0;
  size_t rounds = 0;
};

inline Stats summarize(std::vector<double> values) {
  Stats s;
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  s.min = values.front();
  s.max = values.back();
  const size_t n = values.size();
  s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  s.rounds = n;
  return s;
}

inline double monotonicSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// One figure: ours and its baseline, both measured in this run. ratio is
// what the target is stated in (its meaning in ratioName), target the text
// of the target, met whether it holds.
struct Figure {
  std::string bench;
  std::string name;
  std::string unit;  // "s", "ms", "us", "%"
  double scale = 1;  // from the values' unit (seconds...) to the unit shown
  Stats ours;
  std::string baselineName;
  Stats baseline;
  std::string ratioName;
  double ratio = 0;
  std::string target;  // empty: no target
  bool met = true;
};

inline std::string triple(const Stats& s, double scale, const char* unit) {
  char text[96];
  std::snprintf(text, sizeof text, "%.3f / %.3f / %.3f %s", s.min * scale, s.median * scale, s.max * scale, unit);
  return text;
}

inline void report(const Figure& f) {
  const std::string ours = triple(f.ours, f.scale, f.unit.c_str());
  const std::string base = triple(f.baseline, f.scale, f.unit.c_str());
  const char* verdict = f.target.empty() ? "" : f.met ? "met" : "MISSED";
  std::printf("%s, %zu rounds (min / median / max)\n", f.name.c_str(), f.ours.rounds);
  std::printf("  ours      %s\n", ours.c_str());
  std::printf("  baseline  %s  (%s)\n", base.c_str(), f.baselineName.c_str());
  std::printf("  %s: %.3f%s%s%s\n", f.ratioName.c_str(), f.ratio, f.target.empty() ? "" : "  target ",
              f.target.c_str(), f.target.empty() ? "" : (std::string(": ") + verdict).c_str());
  std::fflush(stdout);
  const char* table = std::getenv("BX_BENCH_TABLE");
  if (!table || !*table) return;
  if (FILE* out = std::fopen(table, "a")) {
    std::fprintf(out, "| %s | %s | %s | %s: %s | %s %.3f | %s | %s |\n", f.bench.c_str(), f.name.c_str(),
                 ours.c_str(), f.baselineName.c_str(), base.c_str(), f.ratioName.c_str(), f.ratio,
                 f.target.empty() ? "-" : f.target.c_str(), f.target.empty() ? "-" : verdict);
    std::fclose(out);
  }
}

// A new folder below dir (default: the temporary folder) that is removed
// again on every way out.
class TempFolder {
 public:
  explicit TempFolder(const char* tag, const char* dir = nullptr) {
    const std::filesystem::path base = dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
    std::string pattern = (base / (std::string(tag) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  bool ok() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The receive thread asks for nice -10 for itself (granted to root, or with
// CAP_SYS_NICE); a baseline loop asks the same on its own thread, so both
// run at the same priority whoever runs the bench. Returns the nice value
// the calling thread now has.
inline int raiseLikeTheReceiveThread() {
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  ::setpriority(PRIO_PROCESS, tid, -10);
  return ::getpriority(PRIO_PROCESS, tid);
}

}  // namespace bench
