// The WAV finish of a clip the size of the instrument's whole voice memory
// (1958 blocks of 130560 bytes, about 255 MB; 31 MB in the short mode), on
// a file as the product has it at that moment: just received, its last
// write-back window still dirty in the page cache. The finish is the voice
// subsystem's public call (Bin2wav8k); the baseline is the same work
// written out plainly, with no copy: the header into its room, fsync,
// rename into place, fsync of the folder. Each gets its own freshly written
// file in every round, after a sync(2) that keeps the previous step's
// write-back out of its time. Also the wait of the caller of the
// asynchronous finish (WavFinisher, which the window uses: it must not
// wait for the disk), and the growth of peak resident memory during the
// finish, which must not follow the clip's size.
//
// Usage: wav_bench [rounds]   (default 5, short mode 1; BX_BENCH_DIR: where
// the files go)
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "bench/bench_support.h"
#include "platform/write_back.h"
#include "voice/wav_writer.h"

namespace {

namespace fs = std::filesystem;
using bench::monotonicSeconds;

size_t clipBytes() { return bench::shortMode() ? size_t{238} * 130560 : size_t{1958} * 130560; }
constexpr size_t kReadSize = 4096;  // what one read of the receive loop hands on

// The clip as the receive thread leaves it: header room, then one write per
// read, write-back started after every window and at the last byte, no
// sync. This and the finish follow the voice subsystem: when the receive
// path changes how it writes the clip (its layout, its write-back window),
// both change with it, so that the finish meets the file it really gets.
bool writeReceivedClip(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::vector<char> chunk(kReadSize);
  bool ok = true;
  size_t writtenBack = 0;
  const size_t total = clipBytes();
  for (size_t done = 0; ok && done < total; done += kReadSize) {
    const size_t n = std::min(kReadSize, total - done);
    for (size_t i = 0; i < n; ++i) chunk[i] = static_cast<char>((done + i) * 7);
    ok = ::pwrite(fd, chunk.data(), n, static_cast<off_t>(bx::kWaveHeaderSize + done)) == static_cast<ssize_t>(n);
    const size_t kept = done + n;
    if (kept - writtenBack >= bx::kClipWriteBackWindow || kept == total) {
      bx::startWriteBack(fd, bx::kWaveHeaderSize + writtenBack, kept - writtenBack);
      writtenBack = kept;
    }
  }
  return ::close(fd) == 0 && ok;
}

// The voice subsystem's finish of a complete clip.
bool finishClip(const std::string& received, const std::string& wav) { return bx::Bin2wav8k(received, wav); }

// The same work with nothing of ours around it.
bool plainFinish(const std::string& received, const std::string& wav) {
  const int fd = ::open(received.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<char, bx::kWaveHeaderSize> header{};
  std::memcpy(header.data(), "RIFF", 4);
  bool ok = ::pwrite(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok && ::rename(received.c_str(), wav.c_str()) == 0;
  const int dir = ::open(fs::path(wav).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok = dir >= 0 && ::fsync(dir) == 0 && ok;
  if (dir >= 0) ::close(dir);
  return ok;
}

// The asynchronous finish, to its result; the time its caller waited (until
// the call returned) goes to callerWait.
double callerWait = 0;
bool asyncFinish(const std::string& received, const std::string& wav) {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false, saved = false;
  bx::WavFinisher finisher([](std::function<void()> task) { task(); });
  const double t0 = monotonicSeconds();
  finisher.finish(received, wav, [&](bool ok, const std::string&) {
    std::lock_guard lock(mu);
    saved = ok;
    done = true;
    cv.notify_all();
  });
  callerWait = monotonicSeconds() - t0;
  std::unique_lock lock(mu);
  cv.wait(lock, [&] { return done; });
  return saved;
}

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
  const int rounds = bench::roundsFrom(argc, argv, 5);
  const bench::TempFolder folder("bx-wav-bench", std::getenv("BX_BENCH_DIR"));
  if (!folder.ok()) return 1;
  const std::string received = folder.file("tempVoiceData.bin");
  const std::string wav = folder.file("2023-05-01_10-15_266_voice.wav");
  const std::string plain = folder.file("plain.wav");
  const std::vector<std::string> leftovers = {received, wav, plain};

  std::vector<double> finish, baseline, waits, asyncTotal;
  long growthKb = 0;
  for (int i = 0; i < rounds; ++i) {
    bench::resetPeakResident();
    const long before = bench::peakResidentKb();
    const double f = timedStep(received, leftovers, finishClip, wav);
    growthKb = std::max(growthKb, bench::peakResidentKb() - before);
    std::error_code error;
    if (f < 0 || fs::file_size(wav, error) != clipBytes() + bx::kWaveHeaderSize) {
      std::fprintf(stderr, "the finish failed in round %d\n", i);
      return 1;
    }
    const double b = timedStep(received, leftovers, plainFinish, plain);
    const double a = timedStep(received, leftovers, asyncFinish, wav);
    if (b < 0 || a < 0) {
      std::fprintf(stderr, "the plain or the asynchronous finish failed in round %d\n", i);
      return 1;
    }
    finish.push_back(f);
    baseline.push_back(b);
    asyncTotal.push_back(a);
    waits.push_back(callerWait);
  }

  const size_t bytes = clipBytes();
  std::printf("== freshly received clip of %zu bytes (%.1f MiB), write-back started every %zu KiB\n", bytes,
              static_cast<double>(bytes) / (1024 * 1024), bx::kClipWriteBackWindow / 1024);
  const std::string size = std::to_string(bytes / 1000000) + " MB";
  bench::Figure f{"wav_finish", "finish of a " + size + " clip (Bin2wav8k)", "ms", 1e3, bench::summarize(finish),
                  "the same work plainly (header, fsync, rename, folder fsync)", bench::summarize(baseline),
                  "ours median / baseline median", 0, "<= 1.2", true};
  f.ratio = f.ours.median / f.baseline.median;
  f.met = f.ratio <= 1.2;
  bench::report(f);
  const bench::Stats waited = bench::summarize(waits);
  bench::Figure w{"wav_finish", "caller's wait for the asynchronous finish (WavFinisher)", "ms", 1e3, waited,
                  "the finish it hands on, to its result", bench::summarize(asyncTotal), "ours max, ms",
                  waited.max * 1e3, "max <= 1 ms", waited.max <= 1e-3};
  bench::report(w);
  std::printf("peak RSS growth during the finish: %.1f MiB (target <= 16): %s\n", growthKb / 1024.0,
              growthKb <= 16 * 1024 ? "met" : "MISSED");
  return 0;
}
