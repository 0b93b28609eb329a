// The CSV file of a dive with a full profile area (504 records), with the
// text and the file operations apart:
// - the text: DiveLogCsvSave on tmpfs less AtomicFile writing the same bytes
//   on tmpfs (no disk under either, so what is left is composing the text),
//   against the file operations a save costs on the disk;
// - the file operations: AtomicFile (open, write, fsync, close, rename) of
//   the composed bytes on the disk, against a plain open/write/fsync/rename;
// - the whole save on the disk against the plain write of the same bytes.
// Each round writes many files and counts the time per file; the ways
// alternate file by file so that all see the same state of the disk.
//
// Usage: csv_writer_bench [rounds] [files per round]   (default 7 and 100;
// BX_BENCH_DIR: the folder on the disk, default the temporary folder)
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "bench/bench_support.h"
#include "logbook/csv_writer.h"
#include "logbook/dive_log_text.h"
#include "platform/atomic_file.h"

namespace {

namespace fs = std::filesystem;
using bench::monotonicSeconds;

bx::DiveLogBlock fullDive() {
  bx::DiveLogBlock b(bx::kDiveLogBlockSize, 0);
  for (int i = 0; i < 504; ++i) {
    const int at = i * bx::kDiveLogRecordSize;
    const int depth = (i * 37) % 4000;
    const int temperature = (i % 3 == 0) ? 0xFFF6 : 180 + i % 70;
    b[at] = static_cast<uint8_t>(depth);
    b[at + 1] = static_cast<uint8_t>(depth >> 8);
    b[at + 2] = static_cast<uint8_t>(temperature);
    b[at + 3] = static_cast<uint8_t>(temperature >> 8);
    b[at + 4] = static_cast<uint8_t>(200 - i / 4);
    b[at + 5] = static_cast<uint8_t>(i % 256);
    b[at + 6] = 21;
    b[at + 7] = static_cast<uint8_t>(i % 7 == 0 ? 0x21 : 0);
  }
  const uint8_t header[] = {0x30, 0x20, 0x15, 0x21, 0x14, 0x05, 0x23, 20, 1, 3, 0x05, 0x08, 2, 198, 21};
  for (size_t i = 0; i < sizeof header; ++i) b[bx::kEntryMinuteOffset + i] = header[i];
  b[bx::kDiveTimeOffset] = 168;  // 504 records of 20 s
  b[bx::kProfileSizeOffset] = 504 & 0xFF;
  b[bx::kProfileSizeOffset + 1] = 504 >> 8;
  return b;
}

bool atomicWrite(const std::string& path, const std::string& bytes) {
  bx::AtomicFile file;
  std::string error;
  return file.open(path, error) && file.write(bytes) && file.commit(error);
}

bool plainWrite(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                  ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok && ::rename(temp.c_str(), path.c_str()) == 0;
}

using Way = std::function<bool()>;

// Per file seconds of each way, one value per round; the ways alternate.
bool measure(const std::vector<Way>& ways, int rounds, int files, std::vector<std::vector<double>>& perFile) {
  perFile.assign(ways.size(), {});
  for (int r = 0; r < rounds; ++r) {
    std::vector<double> total(ways.size(), 0);
    for (int i = 0; i < files; ++i) {
      for (size_t w = 0; w < ways.size(); ++w) {
        const double t0 = monotonicSeconds();
        if (!ways[w]()) return false;
        total[w] += monotonicSeconds() - t0;
      }
    }
    for (size_t w = 0; w < ways.size(); ++w) perFile[w].push_back(total[w] / files);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int files = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
  const bench::TempFolder disk("bx-csv-bench", std::getenv("BX_BENCH_DIR"));
  const bench::TempFolder memory("bx-csv-bench", "/dev/shm");
  struct statfs fsInfo {};
  if (!disk.ok() || !memory.ok() || ::statfs(memory.path().c_str(), &fsInfo) != 0 ||
      fsInfo.f_type != 0x01021994 /* TMPFS_MAGIC */) {
    std::fprintf(stderr, "needs a folder on the disk and /dev/shm on tmpfs\n");
    return 1;
  }

  const auto block = fullDive();
  const std::string name = bx::DiveLogCsvFileName(block);
  const std::string onDisk = disk.file(name), inMemory = memory.file(name);
  if (!bx::DiveLogCsvSave(&block, inMemory)) return 1;
  std::ifstream in(inMemory, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string copyOnDisk = disk.file("same-bytes.csv"), copyInMemory = memory.file("same-bytes.csv");
  const std::string plainOnDisk = disk.file("plain.csv");

  std::vector<std::vector<double>> t;
  const bool ok = measure({[&] { return bx::DiveLogCsvSave(&block, inMemory); },
                           [&] { return atomicWrite(copyInMemory, bytes); },
                           [&] { return bx::DiveLogCsvSave(&block, onDisk); },
                           [&] { return atomicWrite(copyOnDisk, bytes); },
                           [&] { return plainWrite(plainOnDisk, bytes); }},
                          rounds, files, t);
  if (!ok) {
    std::fprintf(stderr, "a write failed\n");
    return 1;
  }
  std::vector<double> text;
  for (size_t r = 0; r < t[0].size(); ++r) text.push_back(t[0][r] - t[1][r]);

  std::printf("== CSV file of 504 records: %zu bytes, %d files per round\n", bytes.size(), files);
  bench::Figure textFigure{"csv", "text of one dive (save less file operations, both on tmpfs)", "us", 1e6,
                           bench::summarize(text), "file operations of one save on the disk (AtomicFile)",
                           bench::summarize(t[3]), "text median / file operations median", 0, "", true};
  textFigure.ratio = textFigure.ours.median / textFigure.baseline.median;
  bench::report(textFigure);
  bench::Figure fileFigure{"csv", "file operations of one save on the disk (AtomicFile)", "us", 1e6,
                           bench::summarize(t[3]), "plain open/write/fsync/rename", bench::summarize(t[4]),
                           "ours median / baseline median", 0, "", true};
  fileFigure.ratio = fileFigure.ours.median / fileFigure.baseline.median;
  bench::report(fileFigure);
  bench::Figure saveFigure{"csv", "whole save on the disk (DiveLogCsvSave)", "us", 1e6, bench::summarize(t[2]),
                           "plain open/write/fsync/rename of the same bytes", bench::summarize(t[4]),
                           "ours median / baseline median", 0, "", true};
  saveFigure.ratio = saveFigure.ours.median / saveFigure.baseline.median;
  bench::report(saveFigure);
  return 0;
}
