#include "platform/disk_jobs.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace bx {
namespace {

// Started on the first job, fed in order, and drained and joined when the
// program ends.
class DiskThread {
 public:
  ~DiskThread() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // False when no thread could be had.
  bool add(std::function<void()> job) {
    std::lock_guard lock(mu_);
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        return false;
      }
    }
    jobs_.push_back(std::move(job));
    wake_.notify_all();
    return true;
  }

  void waitIdle() {
    std::unique_lock lock(mu_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
  }

 private:
  void run() {
    std::unique_lock lock(mu_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, and nothing left
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
      lock.unlock();
      job();
      lock.lock();
      busy_ = false;
      if (jobs_.empty()) idle_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

DiskThread& diskThread() {
  static DiskThread instance;
  return instance;
}

}  // namespace

struct DiskJobs::Owner {
  std::mutex mu;
  PostTask post;  // empty once the owner is gone
};

DiskJobs::DiskJobs(PostTask post) : owner_(std::make_shared<Owner>()) { owner_->post = std::move(post); }

DiskJobs::~DiskJobs() {
  std::lock_guard lock(owner_->mu);
  owner_->post = nullptr;
}

void DiskJobs::run(std::function<std::function<void()>()> job) {
  auto wrapped = [owner = owner_, job = std::move(job)] {
    std::function<void()> result = job();
    std::lock_guard lock(owner->mu);
    if (owner->post && result) owner->post(std::move(result));
  };
  if (!diskThread().add(wrapped)) wrapped();
}

void WaitForDiskJobs() { diskThread().waitIdle(); }

}  // namespace bx
