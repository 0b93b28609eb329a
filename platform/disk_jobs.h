#pragma once
// The one thread for work that waits for the disk (a file's fsync, its
// rename, its folder's fsync), so that none of it waits on the caller's
// (the window's) thread. Jobs run one after the other in the order given;
// the thread starts with the first one, and a program that ends waits for
// the jobs already given, so that quitting right after a download never
// leaves its file half made.
#include <functional>
#include <memory>

namespace bx {

using PostTask = std::function<void(std::function<void()>)>;

// Runs jobs on the disk thread; what each returns runs where post puts it
// (the main loop's post). Once this is destroyed, results are dropped (the
// jobs still run), so that none reaches an owner that is gone.
class DiskJobs {
 public:
  explicit DiskJobs(PostTask post);
  ~DiskJobs();
  DiskJobs(const DiskJobs&) = delete;
  DiskJobs& operator=(const DiskJobs&) = delete;

  // No thread to be had: the job runs here, the slower way, but runs.
  void run(std::function<std::function<void()>()> job);

 private:
  struct Owner;
  std::shared_ptr<Owner> owner_;
};

// Returns once every job given so far has run and posted its result: for
// a caller that must see the results before it goes on (a test's virtual
// clock).
void WaitForDiskJobs();

}  // namespace bx
