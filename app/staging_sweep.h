#pragma once
// Staging files a run of ours left behind: a program ended (killed, power
// lost) while a WAV or CSV was written leaves the hidden temporary file
// AtomicFile made beside it (".NAME.wav.XXXXXX", ".NAME.csv.XXXXXX"). Each
// start removes those of the voice and log folders, and the export's beside
// the logbook (".logbook.uddf.XXXXXX"), and only those: the name must be a
// staging name of a file our downloads or the export write, the file must
// be unlocked (no live writer) and not written in the last minute. The clip
// being received (tempVoiceData.bin) is no staging file and stays.
#include <atomic>
#include <string>
#include <thread>

#include "session/data_paths.h"

namespace bx {

// Returns how many files were removed; failures are logged.
int SweepStaleStagingFiles(const DataPaths& paths);

// The sweep on a thread of its own, started once the window is on screen:
// the first paint does not wait for two folders of any size to be read. It
// is safe beside a download that starts meanwhile, as a file being written
// is locked and new. Joined when destroyed.
class BackgroundStagingSweep {
 public:
  explicit BackgroundStagingSweep(DataPaths paths);
  ~BackgroundStagingSweep();
  BackgroundStagingSweep(const BackgroundStagingSweep&) = delete;
  BackgroundStagingSweep& operator=(const BackgroundStagingSweep&) = delete;

  bool done() const { return done_.load(); }
  // How many files it removed, once done.
  int removed() const { return removed_.load(); }

 private:
  std::atomic<bool> done_{false};
  std::atomic<int> removed_{0};
  std::thread thread_;
};

// The files of one folder whose staging names stand for targets that
// isOurs accepts (for the tests of the rule).
int SweepStaleStagingFilesIn(const std::string& folder, bool (*isOurs)(const std::string& target),
                             int minimumAgeSeconds);

}  // namespace bx
