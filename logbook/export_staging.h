#pragma once
// The staging file of an export: ".NAME.export" beside the target, held
// under an exclusive lock from its opening to its rename, so that a second
// export into the same path learns that another one is running instead of
// writing over its half-written file. Written, synced and renamed into place
// only when complete, so an earlier file stays whole when anything fails.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace bx {

class ExportStagingFile {
 public:
  enum class Opened { Ok, Busy, Failed };

  ExportStagingFile() = default;
  ExportStagingFile(const ExportStagingFile&) = delete;
  ExportStagingFile& operator=(const ExportStagingFile&) = delete;
  ~ExportStagingFile();  // discards an uncommitted file

  // Busy: another export holds the staging file of this target.
  Opened open(const std::string& target, std::string& error);
  bool write(std::string_view bytes);  // false once a write failed (error())
  // fsync, rename into place, fsync of the folder.
  bool commit(std::string& error);
  void discard();
  const std::string& error() const { return error_; }

 private:
  bool fail(const char* step, int err);

  UniqueFd fd_;
  std::string target_;
  std::string staging_;
  std::string error_;
  uint64_t written_ = 0;
  uint64_t writtenBack_ = 0;  // write-back started up to here
};

// ".NAME.export" for target ".../NAME".
std::string ExportStagingPath(const std::string& target);
// NAME for the staging file name ".NAME.export"; nullopt for any other name.
std::optional<std::string> ExportTargetOfStagingName(std::string_view name);

namespace testing_hooks {
// Writes of export staging files fail with ENOSPC past this many bytes; -1 turns it off.
void failExportWritesAfterBytes(long long bytes);
}  // namespace testing_hooks

}  // namespace bx
