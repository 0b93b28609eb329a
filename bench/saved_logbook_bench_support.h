#pragma once
// What the two saved-logbook benchmarks share: a Downloads-like folder of
// many dive CSVs made quickly (one CSV of the CSV writer, its date and times
// rewritten per file, written without a sync: a lifetime of dives in
// seconds), the peak resident set of this process image, and a task run in
// a fresh child of this program that prints its figures on one line.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QApplication>

#include "logbook/csv_writer.h"
#include "logbook/dive_log_text.h"
#include "sim/content.h"
#include "translations/translations.h"

namespace bench {

// Peak resident set (VmHWM) of this process image, KB.
inline long peakRssKb() {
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

// root/log with `dives` CSVs, three dives a day from 2000-01-01, each of
// `minutes` (records of 20 s), and root/voice with a clip in every tenth.
inline bool makeSavedFolder(const std::filesystem::path& root, int dives, int minutes = 45) {
  namespace fs = std::filesystem;
  fs::create_directories(root / "log");
  fs::create_directories(root / "voice");
  bx::sim::Dive d;
  d.date = {2000, 1, 1};
  d.diveTimeMinutes = minutes;
  const auto sim = bx::sim::encodeDiveBlock(d);
  const bx::DiveLogBlock block(sim.begin(), sim.end());
  const fs::path sample = root / "sample.csv";
  if (!bx::DiveLogCsvSave(&block, sample.string())) return false;
  std::ifstream in(sample, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(sample);
  // The lines after the exit time, kept as they are.
  const size_t rest = text.find("sampling,");
  if (rest == std::string::npos) return false;
  for (int i = 0; i < dives; ++i) {
    const bx::sim::Date day = bx::sim::Date{2000, 1, 1}.plusDays(i / 3);
    const int entry = 6 * 60 + (i % 3) * 180, exit = entry + minutes;
    char head[96], name[64];
    std::snprintf(head, sizeof head, "date,%04d-%02d-%02d\nentry time,%02d:%02d\nexit time,%02d:%02d\n", day.year,
                  day.month, day.day, entry / 60, entry % 60, exit / 60 % 24, exit % 60);
    std::snprintf(name, sizeof name, "%04d-%02d-%02d_%02d-%02d_%d_profile.csv", day.year, day.month, day.day,
                  entry / 60, entry % 60, minutes);
    std::ofstream out(root / "log" / name, std::ios::binary);
    out << head << std::string_view(text).substr(rest);
    if (!out) return false;
    if (i % 10 == 0) {
      std::snprintf(name, sizeof name, "%04d-%02d-%02d_%02d-%02d_1_voice.wav", day.year, day.month, day.day,
                    (entry + 10) / 60, (entry + 10) % 60);
      std::ofstream(root / "voice" / name) << "RIFF";
    }
  }
  return true;
}

// The window's toolkit in a child: the offscreen platform, English texts.
class OffscreenApp {
 public:
  OffscreenApp() : app_((::setenv("QT_QPA_PLATFORM", "offscreen", 0), argc_), argv_) { bx::installTranslations("en"); }

 private:
  int argc_ = 1;
  char name_[8] = "bench";
  char* argv_[2] = {name_, nullptr};
  QApplication app_;
};

// Runs "this program --child task dir" and reads the numbers it prints.
inline bool inChild(const char* task, const std::string& dir, std::vector<double>& numbers, size_t count) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::execl("/proc/self/exe", "bench-child", "--child", task, dir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  numbers.clear();
  const char* at = text.c_str();
  for (char* end = nullptr; numbers.size() < count; at = end) {
    const double v = std::strtod(at, &end);
    if (end == at) return false;
    numbers.push_back(v);
  }
  return true;
}

}  // namespace bench
