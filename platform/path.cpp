/*
 * Splits a path at its last slash and derives the folder to open: "/a/b" gives "/a/", then "/a",
 * while "/b" keeps "/".
 */
#include "platform/path.h"

namespace bx {

PathParts SplitPath(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string FolderOf(const std::string& path) {
  const std::string folder = SplitPath(path).folder;
  if (folder.empty()) return ".";
  return folder.size() == 1 ? folder : folder.substr(0, folder.size() - 1);
}

}  // namespace bx
