// The WAV finish of a clip the size of the instrument's whole voice memory
// (1958 blocks of 130560 bytes, about 255 MB), on a file as the product has
// it at that moment: just received, its pages still dirty in the page cache
// (written in reads' sizes and never synced). The finish is the voice
// subsystem's public call (finishClip below); the baselines are cp(1) of the
// same kind of freshly written file, and cp followed by fsync of the copy,
// which has the durability the finish promises (the WAV is synced before it
// is renamed into place). Each of the three gets its own freshly written
// file in every round, after a sync(2) that keeps the previous step's
// write-back out of its time. Also the growth of peak resident memory
// during the finish, which must not follow the clip's size.
//
// Usage: wav_bench [rounds]   (default 5; BX_BENCH_DIR: where the files go)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "bench/bench_support.h"
#include "platform/write_back.h"
#include "voice/wav_writer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::monotonicSeconds;

constexpr size_t kClipBytes = size_t{1958} * 130560;
constexpr size_t kReadSize = 4096;  // what one read of the receive loop hands on

// The clip as the receive thread leaves it: header room, then one write per
// read, write-back started after every 8 MiB and at the last byte, no sync.
// This and finishClip follow the voice subsystem: when the receive path
// changes how it writes the clip (its layout, write-back during the
// receive), both change with it, so that the finish meets the file it
// really gets.
constexpr size_t kWriteBackWindow = 8 * 1024 * 1024;

bool writeReceivedClip(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::vector<char> chunk(kReadSize);
  bool ok = true;
  size_t writtenBack = 0;
  for (size_t done = 0; ok && done < kClipBytes; done += kReadSize) {
    const size_t n = std::min(kReadSize, kClipBytes - done);
    for (size_t i = 0; i < n; ++i) chunk[i] = static_cast<char>((done + i) * 7);
    ok = ::pwrite(fd, chunk.data(), n, static_cast<off_t>(bx::kWaveHeaderSize + done)) == static_cast<ssize_t>(n);
    const size_t kept = done + n;
    if (kept - writtenBack >= kWriteBackWindow || kept == kClipBytes) {
      bx::startWriteBack(fd, bx::kWaveHeaderSize + writtenBack, kept - writtenBack);
      writtenBack = kept;
    }
  }
  return ::close(fd) == 0 && ok;
}

// The voice subsystem's finish of a complete clip.
bool finishClip(const std::string& received, const std::string& wav) { return bx::Bin2wav8k(received, wav); }

bool copyFile(const std::string& from, const std::string& to) {
  const char* argv[] = {"cp", from.c_str(), to.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool syncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

long peakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Lets the peak start again from the current resident set (Linux 4.0+).
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A fresh dirty file at received, nothing else dirty: then the step's time.
double timedStep(const std::string& received, const std::vector<std::string>& leftovers, bool (*step)(
    const std::string&, const std::string&), const std::string& output) {
  std::error_code ignored;
  for (const auto& p : leftovers) fs::remove(p, ignored);
  ::sync();
  if (!writeReceivedClip(received)) return -1;
  const double t0 = monotonicSeconds();
  const bool ok = step(received, output);
  const double t = monotonicSeconds() - t0;
  return ok ? t : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const bench::TempFolder folder("bx-wav-bench", std::getenv("BX_BENCH_DIR"));
  if (!folder.ok()) return 1;
  const std::string received = folder.file("tempVoiceData.bin");
  const std::string wav = folder.file("2023-05-01_10-15_266_voice.wav");
  const std::string copy = folder.file("copy.bin");
  const std::vector<std::string> leftovers = {received, wav, copy};

  std::vector<double> finish, copied, synced;
  long growthKb = 0;
  for (int i = 0; i < rounds; ++i) {
    resetPeakResident();
    const long before = peakResidentKb();
    const double f = timedStep(received, leftovers, finishClip, wav);
    growthKb = std::max(growthKb, peakResidentKb() - before);
    std::error_code error;
    if (f < 0 || fs::file_size(wav, error) != kClipBytes + bx::kWaveHeaderSize) {
      std::fprintf(stderr, "the finish failed in round %d\n", i);
      return 1;
    }
    const double c = timedStep(received, leftovers, copyFile, copy);
    const double s = timedStep(received, leftovers, [](const std::string& from, const std::string& to) {
      return copyFile(from, to) && syncFile(to);
    }, copy);
    if (c < 0 || s < 0) {
      std::fprintf(stderr, "cp failed in round %d\n", i);
      return 1;
    }
    finish.push_back(f);
    copied.push_back(c);
    synced.push_back(s);
  }

  std::printf("== freshly received clip of %zu bytes (%.1f MiB), dirty in the page cache\n", kClipBytes,
              static_cast<double>(kClipBytes) / (1024 * 1024));
  bench::Figure bySync{"wav_finish", "finish of a 255 MB clip (Bin2wav8k) against cp + fsync", "s", 1,
                       bench::summarize(finish), "cp + fsync of the copy", bench::summarize(synced),
                       "ours median / baseline median", 0, "<= 0.1", true};
  bySync.ratio = bySync.ours.median / bySync.baseline.median;
  bySync.met = bySync.ratio <= 0.1;
  bench::report(bySync);
  bench::Figure byCopy{"wav_finish", "finish of a 255 MB clip (Bin2wav8k) against cp", "s", 1,
                       bench::summarize(finish), "cp", bench::summarize(copied), "ours median / baseline median",
                       0, "", true};
  byCopy.ratio = byCopy.ours.median / byCopy.baseline.median;
  bench::report(byCopy);
  std::printf("peak RSS growth during the finish: %.1f MiB (target <= 16): %s\n", growthKb / 1024.0,
              growthKb <= 16 * 1024 ? "met" : "MISSED");
  return 0;
}
