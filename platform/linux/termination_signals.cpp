/*
 * Turns SIGINT and SIGTERM into ordinary calls of a callback on a thread of its own. The handler
 * only writes the signal number into a pipe; the thread in PipeSignals waits on the pipe's read
 * end and calls onSignal. The write end reaches the handler through one process-wide variable, so
 * only one watcher can be active at a time. Destroying the watcher restores the default actions
 * and joins the thread.
 */
#include "platform/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/os_error.h"
#include "platform/unique_fd.h"
#include "platform/wake_channel.h"

namespace bx {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};
std::atomic<int> g_writeEnd{-1};

// Runs in signal context, so it keeps to a lock-free load and write. errno is restored because the
// interrupted code may be about to read it.
void recordSignal(int signalNumber) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  const int fd = g_writeEnd.load();
  if (fd >= 0) {
    // The pipe does not block: were it full, the byte would be dropped rather than hang the
    // interrupted thread.
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

class PipeSignals : public TerminationSignals {
 public:
  PipeSignals(UniqueFd readEnd, UniqueFd writeEnd, std::function<void(int)> onSignal)
      : readEnd_(std::move(readEnd)), writeEnd_(std::move(writeEnd)), onSignal_(std::move(onSignal)) {}

  bool start(std::string& error) {
    if (!wake_.valid()) {
      error = osErrorText(errno);
      return false;
    }
    // Set before the handlers go in, so the first signal already finds the pipe; its byte waits
    // there until the thread runs.
    g_writeEnd.store(writeEnd_.get());
    struct sigaction action {};
    action.sa_handler = recordSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kSignals) ::sigaction(signalNumber, &action, nullptr);
    thread_ = std::thread([this] { watch(); });
    return true;
  }

  // The handlers go first, then the write end, then the thread, which must be joined before the
  // members it uses are destroyed. The callback must not destroy this object, since the thread
  // would then join itself.
  ~PipeSignals() override {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kSignals) ::sigaction(signalNumber, &action, nullptr);
    g_writeEnd.store(-1);
    if (thread_.joinable()) {
      wake_.wake();
      thread_.join();
    }
  }

 private:
  void watch() {
    for (;;) {
      // A wake takes precedence over a readable pipe, so signals still queued at destruction are
      // not delivered.
      if (wake_.wait(readEnd_.get()) != WakeChannel::Wait::Readable) return;
      unsigned char byte = 0;
      const ssize_t n = ::read(readEnd_.get(), &byte, 1);
      if (n == 1) {
        // Outside signal context, so the callback may lock and allocate.
        onSignal_(byte);
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        return;
      }
    }
  }

  UniqueFd readEnd_;
  UniqueFd writeEnd_;
  std::function<void(int)> onSignal_;
  WakeChannel wake_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<TerminationSignals> watchTerminationSignals(std::function<void(int)> onSignal, std::string& error) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = osErrorText(errno);
    return nullptr;
  }
  auto watch = std::make_unique<PipeSignals>(UniqueFd(ends[0]), UniqueFd(ends[1]), std::move(onSignal));
  if (!watch->start(error)) return nullptr;
  return watch;
}

// The shell's convention: SIGINT (2) gives 130, SIGTERM (15) gives 143.
int exitStatusForSignal(int signalNumber) { return 128 + signalNumber; }

}  // namespace bx
