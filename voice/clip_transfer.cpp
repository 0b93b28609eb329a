#include "voice/clip_transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/localized.h"
#include "platform/log.h"
#include "platform/os_error.h"
#include "platform/path.h"
#include "platform/save_failure.h"
#include "platform/text.h"
#include "platform/write_back.h"
#include "protocol/commands.h"

namespace bx {
namespace {

bool pwriteAll(int fd, const uint8_t* bytes, size_t size, uint64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

void removeIncompleteStaging(const std::string& staging) {
  if (::unlink(staging.c_str()) != 0 && errno != ENOENT) {
    log(LogLevel::Error, "file:%s removeError:%s", staging.c_str(), osErrorText(errno).c_str());
  }
}

}  // namespace

ClipTransfer::ClipTransfer(Send send, PostTask post) : send_(std::move(send)), finisher_(std::move(post)) {}

ClipTransfer::~ClipTransfer() = default;

ClipTransfer::Started ClipTransfer::start(const ClipRequest& request) {
  const int64_t expected = GetVoiceDataSize(request.entry, request.ring);
  expected_.store(expected);
  // A retry keeps the staging file it holds; either way the file is
  // emptied before the first byte.
  {
    std::unique_lock lock(fileMutex_);
    request_ = request;  // the receive thread names its staging file in a log line
    const StagingFile::Opened opened = staging_.open(request.stagingPath);
    if (opened.kind != StagingFile::Opened::Yes) {
      return {opened.kind == StagingFile::Opened::Busy ? Started::Busy : Started::Unavailable, opened.osError};
    }
    receiving_ = true;
    clipBytesExpected_ = static_cast<uint64_t>(std::max<int64_t>(0, expected));
    clipBytesKept_ = 0;
    writtenBackUpTo_ = 0;
    rawWriteError_ = 0;
  }
  received_.store(0);
  active_ = true;
  idleTicks_.store(0);
  acknowledged_.store(request.acknowledged);
  if (request.acknowledged) unacked_.store(0);
  const auto recording = static_cast<unsigned long>(request.position - 1);
  if (!send_(cmd::voiceData(request.acknowledged, recording))) {
    CloseVoiceBinary();
    return {Started::SendFailed};
  }
  return {Started::Sent};
}

// The clip can no longer come whole: what it holds is useless and takes
// the last free space, which the next download (a 4 KB dive) needs. It is
// emptied now and removed when the transfer ends.
void ClipTransfer::stagingWriteFailed(int fd, int error) {
  rawWriteError_ = error;
  log(LogLevel::Error, "voice data write error:%s", osErrorText(error).c_str());
  if (::ftruncate(fd, 0) != 0) {
    log(LogLevel::Error, "file:%s removeError:%s", request_.stagingPath.c_str(), osErrorText(errno).c_str());
  }
}

void ClipTransfer::appendToStaging(const uint8_t* bytes, size_t size) {
  const int fd = staging_.fd();
  // The staging file holds the clip and nothing past it: bytes beyond its
  // size are counted (an overshoot, which the watchdog handles), not kept,
  // so a device that never stops cannot fill the disk.
  const uint64_t limit = clipBytesExpected_;
  const uint64_t room = limit > clipBytesKept_ ? limit - clipBytesKept_ : 0;
  const size_t kept = size < room ? size : static_cast<size_t>(room);
  // A clip with a hole is no clip: the first failure is kept for
  // MakeWaveFile, and logged once, not once per read.
  if (kept > 0 && rawWriteError_ == 0 && !pwriteAll(fd, bytes, kept, kWaveHeaderSize + clipBytesKept_)) {
    stagingWriteFailed(fd, errno);
  }
  clipBytesKept_ += kept;
  const bool complete = clipBytesKept_ >= clipBytesExpected_;
  if (clipBytesKept_ - writtenBackUpTo_ >= kClipWriteBackWindow || (complete && clipBytesKept_ > writtenBackUpTo_)) {
    startWriteBack(fd, kWaveHeaderSize + writtenBackUpTo_, clipBytesKept_ - writtenBackUpTo_);
    writtenBackUpTo_ = clipBytesKept_;
  }
}

void ClipTransfer::receive(const uint8_t* bytes, size_t size) {
  {
    std::lock_guard lock(fileMutex_);
    if (!receiving_) return;
    appendToStaging(bytes, size);
  }
  const auto n = static_cast<int64_t>(size);
  const long long received = received_.fetch_add(n) + n;
  if (acknowledged_.load()) {
    int unacked = unacked_.fetch_add(static_cast<int>(size)) + static_cast<int>(size);
    log(LogLevel::Debug, "%08lld/%08lld : %08d", received, static_cast<long long>(expected_.load()), unacked);
    while (unacked >= kAckChunk) {
      unacked = unacked_.fetch_sub(kAckChunk) - kAckChunk;
      send_(cmd::kVoiceAck);
    }
  } else {
    log(LogLevel::Debug, "%08lld/%08lld", received, static_cast<long long>(expected_.load()));
  }
  idleTicks_.store(0);
}

ClipTransfer::Watch ClipTransfer::watch() {
  const int64_t received = received_.load();
  const int64_t expected = expected_.load();
  Watch w;
  w.percent = static_cast<double>(
      static_cast<int>(expected != 0 ? static_cast<double>(received) / static_cast<double>(expected) * 100.0 : 0.0));
  w.missing = expected - received;
  if (received == expected) {
    w.kind = Watch::Complete;
    return w;
  }
  // Past the clip by more than one acknowledgement window the stream is an
  // overshoot, handled as a stall at once: a device that never pauses would
  // otherwise never be retried or given up on.
  if (received > expected + kAckChunk) {
    log(LogLevel::Warning, "voice data overshoot: %lld bytes of %lld", static_cast<long long>(received),
        static_cast<long long>(expected));
    w.kind = Watch::Stalled;
  } else if (idleTicks_.fetch_add(1) >= kStallTicks) {
    w.kind = Watch::Stalled;
  }
  return w;
}

void ClipTransfer::CloseVoiceBinary(bool keepForRetry) {
  {
    std::lock_guard lock(fileMutex_);
    receiving_ = false;
    if (keepForRetry) {
      staging_.waitEmptied();  // a clip that ends before its first byte must find the file empty
    } else {
      staging_.close();
    }
  }
  active_ = false;
}

void ClipTransfer::closeStaging() {
  std::lock_guard lock(fileMutex_);
  staging_.close();
}

int ClipTransfer::beginRetry() {
  if (waitLevelIndex_ < 3) ++waitLevelIndex_;
  return ++retries_;
}

bool ClipTransfer::lowerWaitLevel() {
  if (waitLevelIndex_ < 1) return false;
  --waitLevelIndex_;
  return true;
}

std::optional<int> ClipTransfer::waitLevelReplied(std::string_view text) {
  if (text.find("cdcwait") == std::string_view::npos) return std::nullopt;
  const auto fields = splitAtBlanks(text);
  if (fields.size() < 3 || fields[0] != "cdcwait" || fields[1] != "=") return std::nullopt;
  return leadingDigits(fields[2], 100000);
}

void ClipTransfer::MakeWaveFile(std::function<void(bool saved, std::string message)> done) {
  // The lock stays on until the staging file has become the WAV: another
  // program that took it at once would empty the clip under the rename.
  CloseVoiceBinary(/*keepForRetry=*/true);
  int writeError = 0;
  {
    std::lock_guard lock(fileMutex_);
    writeError = rawWriteError_;
  }
  const std::string staging = request_.stagingPath;
  const std::string wav = request_.wavPath;
  // A WAV that could not be written is a failure, not a completed download:
  // the staging file stays on disk, whole, and the user is told why and
  // where it is.
  auto ended = [this, wav, staging, writeError, done = std::move(done)](bool saved, const std::string& reason) {
    finishing_ = false;
    closeStaging();
    const std::string folder = FolderOf(writeError != 0 ? staging : wav);
    const std::string text = saved           ? localized("download_complete")
                             : reason.empty() ? localized("save_fail")
                                              : saveFailureMessage(reason, folder);
    // Built in steps: GCC 12 warns of a false overlap in "literal" + string.
    std::string message = text;
    message += SplitPath(wav).name;
    if (!saved && writeError == 0 && ::access(staging.c_str(), F_OK) == 0) {
      message += '\n';
      message += clipKeptMessage(staging);
    }
    done(saved, std::move(message));
  };
  if (writeError != 0) {
    // The count was reached but the staging file missed some of it (a full
    // disk): finishing it would label a damaged clip as saved.
    log(LogLevel::Warning, "MakeWaveFile:%s is incomplete.", staging.c_str());
    removeIncompleteStaging(staging);
    ended(false, osErrorText(writeError));
    return;
  }
  // The finish waits for the disk (fsync, rename): never on this thread.
  finishing_ = true;
  finisher_.finish(staging, wav, std::move(ended));
}

}  // namespace bx
