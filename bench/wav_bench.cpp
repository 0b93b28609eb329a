// Converting a raw voice file the size of the instrument's whole voice memory
// (1958 blocks of 130560 bytes, about 255 MB) into a WAV file, against `cp`
// of the same file in the same run, and the growth of peak resident memory
// during the conversion, which must not follow the file's size. A second
// baseline, cp followed by fsync, has the durability of the WAV write, which
// syncs the file before it replaces an earlier one.
//
// Usage: wav_bench [folder] [rounds]   (default: a new temporary folder, 3)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "voice/wav_writer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kClipBytes = size_t{1958} * 130560;

bool writeSource(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  constexpr size_t kChunk = 1 << 20;
  const auto chunk = std::make_unique<char[]>(kChunk);
  bool ok = true;
  for (size_t done = 0; ok && done < kClipBytes; done += kChunk) {
    const size_t n = std::min(kChunk, kClipBytes - done);
    for (size_t i = 0; i < n; ++i) chunk[i] = static_cast<char>((done + i) * 7);
    ok = ::write(fd, chunk.get(), n) == static_cast<ssize_t>(n);
  }
  return ::close(fd) == 0 && ok;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs cp(1) and returns its wall time, or a negative value on failure.
double timedCopy(const std::string& from, const std::string& to) {
  const char* argv[] = {"cp", from.c_str(), to.c_str(), nullptr};
  const auto t0 = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return seconds(Clock::now() - t0);
}

// Wall time of fsync(2) on a file, or a negative value on failure.
double timedFsync(const std::string& path) {
  const auto t0 = Clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok ? seconds(Clock::now() - t0) : -1;
}

// Peak resident set in kB since start or since the last reset.
long peakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Lets the peak start again from the current resident set (Linux 4.0+).
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The folder the files go to: the one given, or a new temporary one that is
// removed again on every way out.
class BenchFolder {
 public:
  explicit BenchFolder(const char* given) {
    if (given) {
      path_ = given;
      return;
    }
    std::string pattern = (fs::temp_directory_path() / "bx-wav-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) {
      path_ = pattern;
      own_ = true;
    }
  }
  ~BenchFolder() {
    std::error_code ignored;
    if (own_) fs::remove_all(path_, ignored);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;
  bool ok() const { return !path_.empty(); }
  std::string file(const char* name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
  bool own_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const BenchFolder folder(argc > 1 ? argv[1] : nullptr);
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (!folder.ok() || rounds <= 0) return 1;

  const std::string source = folder.file("source.bin");
  const std::string raw = folder.file("tempVoiceData.bin");
  const std::string wav = folder.file("2023-05-01_10-15_266_voice.wav");
  int rc = 0;
  std::vector<double> copyTimes, syncedCopyTimes, convertTimes;
  long growthKb = 0;
  if (!writeSource(source)) {
    std::fprintf(stderr, "cannot write %s\n", source.c_str());
    rc = 1;
  }
  // Each round: cp makes the conversion's input (timed as the baseline), then
  // the conversion consumes it. Both read a file that is in the page cache.
  for (int i = 0; rc == 0 && i < rounds; ++i) {
    fs::remove(wav);
    const double copy = timedCopy(source, raw);
    // The WAV is made durable before it replaces an earlier one (fsync, then
    // rename); cp followed by fsync is the baseline of the same durability.
    // It also keeps cp's dirty pages out of the conversion's fsync.
    const double sync = copy < 0 ? -1 : timedFsync(raw);
    if (copy < 0 || sync < 0) {
      std::fprintf(stderr, "cp failed\n");
      rc = 1;
      break;
    }
    resetPeakResident();
    const long before = peakResidentKb();
    const auto t0 = Clock::now();
    const bool ok = bx::Bin2wav8k(raw, wav);
    const double convert = seconds(Clock::now() - t0);
    const long after = peakResidentKb();
    if (!ok || fs::file_size(wav) != kClipBytes + bx::kWaveHeaderSize) {
      std::fprintf(stderr, "conversion failed\n");
      rc = 1;
      break;
    }
    copyTimes.push_back(copy);
    syncedCopyTimes.push_back(copy + sync);
    convertTimes.push_back(convert);
    growthKb = std::max(growthKb, after - before);
  }

  if (rc == 0) {
    const double copy = median(copyTimes);
    const double syncedCopy = median(syncedCopyTimes);
    const double convert = median(convertTimes);
    const double mb = static_cast<double>(kClipBytes) / (1024 * 1024);
    std::printf("raw voice file: %zu bytes (%.1f MiB), %d rounds, medians\n", kClipBytes, mb, rounds);
    std::printf("Bin2wav8k:        %8.3f s  %8.1f MiB/s\n", convert, mb / convert);
    std::printf("cp (baseline):    %8.3f s  %8.1f MiB/s\n", copy, mb / copy);
    std::printf("cp + fsync:       %8.3f s  %8.1f MiB/s\n", syncedCopy, mb / syncedCopy);
    std::printf("ratio to cp:      %8.2f  (target <= 1.2)\n", convert / copy);
    std::printf("ratio to cp+fsync:%8.2f\n", convert / syncedCopy);
    std::printf("peak RSS growth:  %8.1f MiB (target <= 16)\n", growthKb / 1024.0);
  }
  std::error_code ignored;
  for (const auto& p : {source, raw, wav}) fs::remove(p, ignored);
  return rc;
}
