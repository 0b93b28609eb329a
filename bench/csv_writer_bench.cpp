// Time to write the CSV file of a dive with a full profile area (504
// records), against a baseline that writes the same bytes the same way
// (temporary file, one write, fsync, rename) without composing them. Also
// counts the write system calls per file, read from /proc/self/io.
//
// Usage: csv_writer_bench [folder] [files]   (default: a new temporary folder, 300)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "divelog/csv_writer.h"
#include "divelog/dive_log_text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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

long long writeSyscalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "syscw:") return value;
  }
  return -1;  // no task I/O accounting on this kernel
}

// The same file operations AtomicFile makes, on bytes already composed.
bool plainWrite(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                  ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok && ::rename(temp.c_str(), path.c_str()) == 0;
}

double microsPerFile(Clock::duration total, int files) {
  return std::chrono::duration<double, std::micro>(total).count() / files;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path folder;
  bool ownFolder = false;
  if (argc > 1) {
    folder = argv[1];
  } else {
    std::string pattern = (fs::temp_directory_path() / "bx-csv-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    folder = pattern;
    ownFolder = true;
  }
  const int files = argc > 2 ? std::atoi(argv[2]) : 300;
  if (files <= 0) return 1;

  const auto block = fullDive();
  const std::string path = (folder / bx::DiveLogCsvFileName(block)).string();
  if (!bx::DiveLogCsvSave(&block, path)) return 1;
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string baselinePath = (folder / "baseline.csv").string();

  // Interleaved so that both see the same state of the disk cache.
  Clock::duration csvTime{}, plainTime{};
  long long csvWrites = 0, plainWrites = 0;
  for (int i = 0; i < files; ++i) {
    long long w0 = writeSyscalls();
    auto t0 = Clock::now();
    if (!bx::DiveLogCsvSave(&block, path)) return 1;
    csvTime += Clock::now() - t0;
    csvWrites += writeSyscalls() - w0;

    w0 = writeSyscalls();
    t0 = Clock::now();
    if (!plainWrite(baselinePath, bytes)) return 1;
    plainTime += Clock::now() - t0;
    plainWrites += writeSyscalls() - w0;
  }

  const double csv = microsPerFile(csvTime, files);
  const double plain = microsPerFile(plainTime, files);
  std::printf("CSV file of 504 records: %zu bytes, %d files\n", bytes.size(), files);
  std::printf("DiveLogCsvSave:         %10.1f us per file, %.2f write calls per file\n", csv,
              static_cast<double>(csvWrites) / files);
  std::printf("plain write (baseline): %10.1f us per file, %.2f write calls per file\n", plain,
              static_cast<double>(plainWrites) / files);
  std::printf("ratio to baseline:      %10.2f (composing the text costs %.1f us)\n", csv / plain, csv - plain);

  if (ownFolder) fs::remove_all(folder);
  return 0;
}
