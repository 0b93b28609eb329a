#include "voice/wav_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/file_advice.h"
#include "platform/log.h"
#include "platform/os_error.h"
#include "platform/path.h"
#include "platform/regular_file.h"
#include "platform/unique_fd.h"

namespace bx {
namespace {

// Only for a WAV on another file system than its staging file.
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

// The rename is durable only once the folder's entry is on disk too.
void syncWavFolder(const std::string& path) {
  if (const FileError synced = syncFolderOf(path); synced.failed()) {
    log(LogLevel::Warning, "Bin2wav8k folder of %s not synced: %s", path.c_str(), synced.reason().c_str());
  }
}

// The last close of a replaced WAV frees its cached pages, tens of
// milliseconds for a long clip: done on a thread of its own, so that
// replacing an earlier download never freezes the window.
void closeInBackground(UniqueFd file) {
  if (!file) return;
  try {
    std::thread([fd = file.get()] { UniqueFd(fd).reset(); }).detach();
    file.release();  // the thread closes it now
  } catch (const std::system_error&) {
    // No thread to be had: file closes here, the slower way.
  }
}

// Reads exactly size bytes at offset (fewer only at end of file). -1 on error.
ssize_t preadFull(int fd, uint8_t* data, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// A voice folder on another file system (a link to another disk) cannot
// take the staging file by rename: the WAV is copied there instead, still
// complete or not at all.
bool copyAcrossFileSystems(int staging, unsigned long dataSize, const std::string& wavPath, std::string& reason) {
  AtomicFile wav;
  if (!wav.open(wavPath, reason)) {
    log(LogLevel::Error, "Bin2wav8k Filename=%s filehandle is nil.", wavPath.c_str());
    return false;
  }
  adviseSequentialRead(staging);
  const auto buffer = std::make_unique<uint8_t[]>(kChunkSize);
  for (off_t at = 0; at < static_cast<off_t>(kWaveHeaderSize + dataSize) && !wav.failed();) {
    const ssize_t got = preadFull(staging, buffer.get(), kChunkSize, at);
    if (got <= 0) {
      reason = got < 0 ? osErrorText(errno) : "file shrank";
      log(LogLevel::Error, "Bin2wav8k binaryFilename read error: %s", reason.c_str());
      return false;
    }
    wav.write(buffer.get(), static_cast<size_t>(got));
    at += got;
  }
  if (!wav.commit(reason)) {
    log(LogLevel::Error, "Bin2wav8k Filename=%s write error: %s", wavPath.c_str(), reason.c_str());
    return false;
  }
  return true;
}

}  // namespace

WavFinisher::WavFinisher(PostTask post) : jobs_(std::move(post)) {}

void WavFinisher::finish(std::string stagingPath, std::string wavPath, FinishDone done) {
  jobs_.run([stagingPath = std::move(stagingPath), wavPath = std::move(wavPath), done = std::move(done)] {
    std::string reason;
    const bool saved = Bin2wav8k(stagingPath, wavPath, &reason);
    return std::function<void()>([done, saved, reason = std::move(reason)] { done(saved, reason); });
  });
}

bool Bin2wav8k(const std::string& stagingPath, const std::string& wavPath, std::string* reasonOut) {
  std::string ignored;
  std::string& reason = reasonOut ? *reasonOut : ignored;
  reason.clear();
  if (stagingPath.empty()) {
    log(LogLevel::Error, "Bin2wav8k:binaryFilename is nil.");
    return false;
  }
  if (wavPath.empty()) {
    log(LogLevel::Error, "Bin2wav8k:g_saveWaveFilename is nil.");
    return false;
  }
  const UniqueFd staging(::open(stagingPath.c_str(), O_RDWR | O_CLOEXEC));
  if (!staging) {
    reason = osErrorText(errno);
    log(LogLevel::Error, "Bin2wav8k binaryFilename filehandle is nil.");
    return false;
  }
  struct stat st {};
  if (::fstat(staging.get(), &st) != 0 || st.st_size <= static_cast<off_t>(kWaveHeaderSize)) {
    log(LogLevel::Error, "Bin2wav8k read_data is nil.");
    return false;
  }
  const auto dataSize = static_cast<unsigned long>(st.st_size) - kWaveHeaderSize;
  // Both size fields are 32-bit; a larger clip cannot be described.
  if (dataSize > UINT32_MAX - (kWaveHeaderSize - 8)) {
    log(LogLevel::Error, "Bin2wav8k read_data too large.size=%lu.", dataSize);
    return false;
  }
  log(LogLevel::Debug, "Bin2wav8k read_data read OK.size=%lu.", dataSize);

  auto header = kHeaderTemplate;
  putU32(&header[4], static_cast<uint32_t>(dataSize + 36));
  putU32(&header[40], static_cast<uint32_t>(dataSize));
  // The header goes into its room, and the whole file to disk, before the
  // file takes the final name: a crash never leaves a WAV that lies.
  const ssize_t written = ::pwrite(staging.get(), header.data(), header.size(), 0);
  if (written != static_cast<ssize_t>(header.size()) || ::fsync(staging.get()) != 0) {
    // A short write sets no errno: the disk took only part of the header.
    reason = written >= 0 && written != static_cast<ssize_t>(header.size()) ? osErrorText(ENOSPC) : osErrorText(errno);
    log(LogLevel::Error, "Bin2wav8k Filename=%s write error: %s", wavPath.c_str(), reason.c_str());
    return false;
  }
  // Held open across the rename, so that the rename is not the last
  // reference to an earlier WAV of the same name.
  UniqueFd earlier(::open(wavPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (::rename(stagingPath.c_str(), wavPath.c_str()) != 0) {
    const int error = errno;
    if (error == EXDEV) {
      if (!copyAcrossFileSystems(staging.get(), dataSize, wavPath, reason)) return false;
      if (::unlink(stagingPath.c_str()) != 0) {
        log(LogLevel::Error, "Bin2wav8k file(%s) delete error: %s", stagingPath.c_str(), osErrorText(errno).c_str());
      }
      closeInBackground(std::move(earlier));
      return true;
    }
    reason = osErrorText(error);
    log(LogLevel::Error, "Bin2wav8k Filename=%s filehandle is nil.", wavPath.c_str());
    log(LogLevel::Error, "Bin2wav8k Filename=%s rename error: %s", wavPath.c_str(), reason.c_str());
    return false;
  }
  syncWavFolder(wavPath);
  closeInBackground(std::move(earlier));
  return true;
}

}  // namespace bx
