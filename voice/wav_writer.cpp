#include "voice/wav_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/atomic_file.h"
#include "platform/file_advice.h"
#include "platform/log.h"
#include "platform/unique_fd.h"

namespace bx {
namespace {

// Large enough that AtomicFile passes each chunk straight to write(2)
// without copying it into its own buffer, small enough to keep memory flat.
constexpr size_t kChunkSize = 1024 * 1024;

// Canonical PCM header: 8000 samples/s, 16000 bytes/s, 2-byte frames,
// 16 bits, one channel. Only the two size fields change.
constexpr std::array<uint8_t, kWaveHeaderSize> kHeaderTemplate = {
    'R', 'I', 'F', 'F', 0, 0, 0, 0,       'W', 'A',  'V', 'E', 'f', 'm', 't', ' ',
    16,  0,   0,   0,   1, 0, 1, 0,       0x40, 0x1F, 0,  0,   0x80, 0x3E, 0, 0,
    2,   0,   16,  0,   'd', 'a', 't', 'a', 0,  0,    0,  0};

void putU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Reads exactly size bytes (fewer only at end of file). -1 on error.
ssize_t readFull(int fd, uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

bool Bin2wav8k(const std::string& rawPath, const std::string& wavPath) {
  if (rawPath.empty()) {
    log(LogLevel::Error, "Bin2wav8k:binaryFilename is nil.");
    return false;
  }
  if (wavPath.empty()) {
    log(LogLevel::Error, "Bin2wav8k:g_saveWaveFilename is nil.");
    return false;
  }
  const UniqueFd raw(::open(rawPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (raw.get() < 0) {
    log(LogLevel::Error, "Bin2wav8k binaryFilename filehandle is nil.");
    return false;
  }
  struct stat st {};
  if (::fstat(raw.get(), &st) != 0 || st.st_size <= 0) {
    log(LogLevel::Error, "Bin2wav8k read_data is nil.");
    return false;
  }
  const auto dataSize = static_cast<unsigned long>(st.st_size);
  // Both size fields are 32-bit; a larger file cannot be described.
  if (dataSize > UINT32_MAX - (kWaveHeaderSize - 8)) {
    log(LogLevel::Error, "Bin2wav8k read_data too large.size=%lu.", dataSize);
    return false;
  }
  log(LogLevel::Debug, "Bin2wav8k read_data read OK.size=%lu.", dataSize);
  adviseSequentialRead(raw.get());

  AtomicFile wav;
  std::string error;
  if (!wav.open(wavPath, error)) {
    log(LogLevel::Error, "Bin2wav8k Filename=%s filehandle is nil.", wavPath.c_str());
    return false;
  }
  auto header = kHeaderTemplate;
  putU32(&header[4], static_cast<uint32_t>(dataSize + 36));
  putU32(&header[40], static_cast<uint32_t>(dataSize));
  wav.write(header.data(), header.size());

  const auto buffer = std::make_unique<uint8_t[]>(kChunkSize);
  unsigned long remaining = dataSize;
  while (remaining > 0 && !wav.failed()) {
    const size_t want = remaining < kChunkSize ? remaining : kChunkSize;
    const ssize_t got = readFull(raw.get(), buffer.get(), want);
    if (got < 0 || static_cast<size_t>(got) != want) {
      // Nothing else touches the raw file now; a short read means it changed
      // under us, and the header would no longer match the data.
      log(LogLevel::Error, "Bin2wav8k binaryFilename read error: %s", got < 0 ? std::strerror(errno) : "file shrank");
      return false;  // wav discards its temporary file
    }
    wav.write(buffer.get(), want);
    remaining -= want;
  }
  if (!wav.commit(error)) {
    log(LogLevel::Error, "Bin2wav8k Filename=%s write error: %s", wavPath.c_str(), error.c_str());
    return false;
  }

  if (::unlink(rawPath.c_str()) != 0) {
    log(LogLevel::Error, "Bin2wav8k file(%s) delete error: %s", rawPath.c_str(), std::strerror(errno));
  }
  return true;
}

}  // namespace bx
