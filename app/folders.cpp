/*
 * Works out where downloads are stored and makes the folders for them. Both folders and the
 * staging file share one root, so making the voice folder also makes the root the staging file
 * needs. Paths are settled first, then voice, then log; the first failure is logged, shown through
 * messageBox and ends the work with false.
 */
#include "app/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/downloads_folder.h"
#include "platform/log.h"
#include "session/data_paths.h"

namespace bx {
namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// mkdir -p; false with the error text.
bool makeFolders(const std::string& path, std::string& error) {
  // Makes each parent in turn: for "/a/b" first "/a", then "/a/b" at the end of the string.
  // Starting at 1 skips the leading slash, which would give an empty prefix.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string prefix = path.substr(0, pos);
    if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
      error = prefix + ": " + std::strerror(errno);
      return false;
    }
  }
  // EEXIST also comes back for a dangling link, which only this check catches.
  if (!exists(path)) {
    error = path + ": not created";
    return false;
  }
  return true;
}

std::string join(std::string folder, const char* component) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/" + component;
}

}  // namespace

std::optional<DataPaths> DataPathsUnder(std::optional<std::string> downloads) {
  if (!downloads) downloads = userDownloadsFolder();
  // A folder given as an empty string is not replaced by the user's own and yields no paths.
  if (!downloads || downloads->empty()) return std::nullopt;
  const std::string root = join(*downloads, "Bnthvxdl");
  DataPaths paths;
  paths.voiceFolder = join(root, "voice");
  paths.logFolder = join(root, "log");
  paths.stagingFile = join(root, "tempVoiceData.bin");
  paths.set = true;
  return paths;
}

bool CreateDataFolders(DataPaths& paths, std::optional<std::string> downloads,
                       const std::function<void(const std::string&)>& messageBox) {
  // Paths the caller had already set stay in use when no folder is found.
  if (const auto under = DataPathsUnder(std::move(downloads))) paths = *under;
  if (!paths.set) {
    // No Downloads folder at all: nothing can be saved, so say so as a
    // failed voice folder would.
    log(LogLevel::Error, "create voice folder Error. %s", "no Downloads folder");
    messageBox("voice folder create error!");
    return false;
  }
  std::string error;
  if (!exists(paths.voiceFolder) && !makeFolders(paths.voiceFolder, error)) {
    log(LogLevel::Error, "create voice folder Error. %s", error.c_str());
    messageBox("voice folder create error!");
    return false;
  }
  if (exists(paths.logFolder)) return true;
  if (!makeFolders(paths.logFolder, error)) {
    log(LogLevel::Error, "create logs folder Error. %s", error.c_str());
    messageBox("logs folder create error!");
    return false;
  }
  return true;
}

}  // namespace bx
