#pragma once
// What every benchmark shares: rounds summarised as min, median and max,
// one line per figure beside its baseline, and the same figure as a row of
// the markdown table that scripts/bench collects (the file named by
// BX_BENCH_TABLE, appended to; nothing is written when it is unset); a
// folder that cleans up after itself, child processes, the times at which
// a simulator saw each command, and the times of file events (a file
// renamed into a folder, a node opened).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

// USB full speed as the instrument really delivers it.
inline constexpr long kRealBytesPerSecond = 1200000;

// BX_BENCH_SHORT=1 (CI): each benchmark runs its smallest cases for a
// round or two, a few seconds, so that none of them can rot unnoticed; its
// figures then only show that it still runs to the end.
inline bool shortMode() {
  const char* v = std::getenv("BX_BENCH_SHORT");
  return v && *v && std::strcmp(v, "0") != 0;
}

// Rounds: the first argument when given, else full or, in the short mode, brief.
inline int roundsFrom(int argc, char** argv, int full, int brief = 1) {
  if (argc > 1) return std::max(1, std::atoi(argv[1]));
  return shortMode() ? brief : full;
}

// Peak resident set of a process (VmHWM, kB; "self" for this one), and a
// fresh start of this process's peak from its current resident set (Linux
// 4.0+).
inline long peakResidentKb(const std::string& pid = "self") {
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}
inline void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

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

// The argument vector posix_spawn takes, ending in a null pointer.
inline std::vector<char*> argvOf(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Starts a program with its standard output on a pipe, whose read end it
// leaves in readEnd; the pid, or -1 when it could not start.
inline pid_t spawnPiped(const std::vector<std::string>& args, int& readEnd) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<char*> argv = argvOf(args);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return -1;
  }
  readEnd = out[0];
  return pid;
}

// Starts a program with its standard output and error going to output.
inline pid_t spawnLogged(const std::vector<std::string>& args, const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> argv = argvOf(args);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// What a simulator's trace said, with the time it said it: commands as
// "< CMD", then its notes ("stream complete, N bytes", ...). The voice
// acknowledgements are left out: a clip brings a hundred thousand of them.
class SimTrace {
 public:
  struct Event {
    double at;
    std::string text;
  };
  // Hand this to Instrument::setTrace.
  std::function<void(const std::string&)> sink() {
    return [this](const std::string& line) {
      if (line == "< vx") return;
      const double now = monotonicSeconds();
      std::lock_guard lock(mu_);
      events_.push_back({now, line});
      cv_.notify_all();
    };
  }
  // The first event from cursor on whose text starts with one of prefixes,
  // waiting up to timeout seconds for it; the cursor moves past it.
  std::optional<Event> next(size_t& cursor, std::initializer_list<const char*> prefixes, double timeout) {
    std::unique_lock lock(mu_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    for (;;) {
      for (; cursor < events_.size(); ++cursor) {
        for (const char* prefix : prefixes) {
          if (events_[cursor].text.rfind(prefix, 0) == 0) return events_[cursor++];
        }
      }
      if (cv_.wait_until(lock, deadline) == std::cv_status::timeout && cursor == events_.size()) return std::nullopt;
    }
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Event> events_;
};

// The times of inotify events on a path: by default files renamed into a
// folder whose name ends in suffix; with mask IN_OPEN on a file, its opens.
class FileWatch {
 public:
  FileWatch(const std::string& path, std::string suffix, uint32_t mask = IN_MOVED_TO) : suffix_(std::move(suffix)) {
    fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), mask) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
    if (fd_ >= 0 && ::pipe2(stop_, O_CLOEXEC) == 0) thread_ = std::thread([this] { run(); });
  }
  ~FileWatch() {
    if (thread_.joinable()) {
      (void)!::write(stop_[1], "x", 1);
      thread_.join();
      ::close(stop_[0]);
      ::close(stop_[1]);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return thread_.joinable(); }
  bool arrival(size_t n, double timeout, double& at) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, std::chrono::duration<double>(timeout), [&] { return arrivals_.size() > n; })) return false;
    at = arrivals_[n];
    return true;
  }

 private:
  void run() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if (fds[1].revents) return;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      const double now = monotonicSeconds();
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string name = event->len ? event->name : "";
        if (name.size() >= suffix_.size() && name.compare(name.size() - suffix_.size(), suffix_.size(), suffix_) == 0) {
          std::lock_guard lock(mu_);
          arrivals_.push_back(now);
          cv_.notify_all();
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  std::string suffix_;
  int fd_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<double> arrivals_;
};

// Keeps the disk busy, as another program saving a large file does: a
// child process (so that it takes nothing from the process measured but
// the disk) writes 1 MiB at a time into a file of its own below dir, syncs
// every 32 MiB and starts again at 256 MiB, until this goes out of scope.
class ParallelWriter {
 public:
  explicit ParallelWriter(const std::filesystem::path& dir) : path_((dir / "parallel-writer.bin").string()) {
    void* shared = ::mmap(nullptr, sizeof(std::atomic<size_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return;
    written_ = new (shared) std::atomic<size_t>(0);
    std::vector<char> chunk(1 << 20, 'w');  // made before the fork: the child only writes
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      for (size_t at = 0; fd >= 0;) {
        if (::pwrite(fd, chunk.data(), chunk.size(), static_cast<off_t>(at)) <= 0) break;
        at += chunk.size();
        *written_ += chunk.size();
        if (at % (32u << 20) == 0) ::fsync(fd);
        if (at >= (256u << 20)) at = 0;
      }
      ::_exit(0);
    }
  }
  ~ParallelWriter() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::unlink(path_.c_str());
    if (written_) ::munmap(written_, sizeof(std::atomic<size_t>));
  }
  ParallelWriter(const ParallelWriter&) = delete;
  ParallelWriter& operator=(const ParallelWriter&) = delete;
  double mbWritten() const { return written_ ? static_cast<double>(written_->load()) / 1e6 : 0; }

 private:
  std::string path_;
  std::atomic<size_t>* written_ = nullptr;
  pid_t pid_ = -1;
};

}  // namespace bench
