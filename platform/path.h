#pragma once
// Paths split at their last slash, the one rule every file operation here
// uses. Paths are ours (folders and names we compose), never device text.
#include <string>

namespace bx {

struct PathParts {
  std::string folder;  // with its trailing slash; "" when the path has none
  std::string name;    // what follows the last slash
};

PathParts SplitPath(const std::string& path);

// The folder to open for the path's entry: "." for a bare name, "/" for a
// name at the root.
std::string FolderOf(const std::string& path);

}  // namespace bx
