/*
 * Walks the output folders, maps each file name back to the target it was staged for, and removes
 * the file if that target is one of ours and it has lain long enough. One helper does this for a
 * folder and a name rule; SweepStaleStagingFiles() runs it for three pairs and adds up the counts.
 * The background class runs that sum once on its own thread and publishes the result through two
 * atomics.
 */
#include "app/staging_sweep.h"

#include <filesystem>
#include <system_error>

#include "logbook/clip_dive_match.h"
#include "logbook/export_staging.h"
#include "logbook/logbook_export.h"
#include "platform/atomic_file.h"
#include "platform/log.h"
#include "platform/os_error.h"
#include "platform/path.h"
#include "session/data_paths.h"

namespace bx {
namespace {

constexpr int kStaleAfterSeconds = 60;

bool isClipName(const std::string& target) { return ParseSavedClipName(target).has_value(); }
bool isDiveName(const std::string& target) { return IsDiveCsvName(target); }
// The export's default target, beside the voice and log folders.
bool isLogbookName(const std::string& target) { return target == "logbook.uddf"; }

}  // namespace

int SweepStaleStagingFilesIn(const std::string& folder, bool (*isOurs)(const std::string& target),
                             int minimumAgeSeconds) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return 0;  // a folder not made yet holds nothing to sweep
  int removed = 0;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    // Our files are staged by AtomicFile; an export stages its own.
    auto target = AtomicFileTargetOfStagingName(name);
    if (!target) target = ExportTargetOfStagingName(name);
    // Both tests are needed: a staging name alone may belong to another target, which isOurs turns
    // down.
    if (!target || !isOurs(*target)) continue;
    const std::string path = entry.path().string();
    const StaleStagingOutcome outcome = RemoveStaleStagingFile(path, minimumAgeSeconds);
    if (outcome.kind == StaleStagingOutcome::Removed) {
      ++removed;
      log(LogLevel::Info, "removed stale staging file %s", escapeControl(path).c_str());
    } else if (outcome.kind == StaleStagingOutcome::Failed) {
      // A failure is logged and the walk goes on, so one stubborn file does not keep the rest.
      log(LogLevel::Warning, "stale staging file %s not removed: %s", escapeControl(path).c_str(),
          osErrorText(outcome.osError).c_str());
    }
  }
  return removed;
}

int SweepStaleStagingFiles(const DataPaths& paths) {
  return SweepStaleStagingFilesIn(paths.voiceFolder, isClipName, kStaleAfterSeconds) +
         SweepStaleStagingFilesIn(paths.logFolder, isDiveName, kStaleAfterSeconds) +
         SweepStaleStagingFilesIn(FolderOf(paths.voiceFolder), isLogbookName, kStaleAfterSeconds);
}

BackgroundStagingSweep::BackgroundStagingSweep(DataPaths paths)
    : thread_([this, paths = std::move(paths)] {
        // The count is stored before done_, so a reader that sees done() true also sees the final
        // number.
        removed_.store(SweepStaleStagingFiles(paths));
        done_.store(true);
      }) {}

// The thread writes to members of this object, so it must end before they go.
BackgroundStagingSweep::~BackgroundStagingSweep() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace bx
