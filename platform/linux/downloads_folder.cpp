// XDG_DOWNLOAD_DIR from the environment, else from the user-dirs file
// ($XDG_CONFIG_HOME, or ~/.config, then /user-dirs.dirs), else
// $HOME/Downloads. A leading "~" is expanded; relative values are ignored,
// so no HOME gives nullopt.
#include "platform/downloads_folder.h"

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace bx {
namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

// Absolute paths only: a relative one would put the user's files below
// whatever folder the application happened to start in.
std::optional<std::string> absolute(std::string path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::optional<std::string> expandTilde(const std::string& path, const std::optional<std::string>& home) {
  if (path == "~" || path.starts_with("~/")) {
    if (!home) return std::nullopt;
    return *home + path.substr(1);
  }
  return path;
}

// One line of user-dirs.dirs: XDG_DOWNLOAD_DIR="$HOME/..." or "/...", with
// backslash escapes inside the quotes (the file is written for a shell).
std::optional<std::string> downloadDirOfLine(std::string_view line, const std::optional<std::string>& home) {
  auto skipBlanks = [&line] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skipBlanks();
  constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR";
  if (!line.starts_with(kKey)) return std::nullopt;
  line.remove_prefix(kKey.size());
  skipBlanks();
  if (!line.starts_with('=')) return std::nullopt;
  line.remove_prefix(1);
  skipBlanks();
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);

  std::string path;
  constexpr std::string_view kHome = "$HOME";
  if (line.starts_with(kHome) && (line.size() == kHome.size() || line[kHome.size()] == '/' ||
                                  line[kHome.size()] == '"')) {
    if (!home) return std::nullopt;
    path = *home;
    line.remove_prefix(kHome.size());
  } else if (!line.starts_with('/')) {
    return std::nullopt;
  }
  for (size_t i = 0; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    path += line[i];
  }
  return absolute(path);
}

std::optional<std::string> fromUserDirsFile(const std::optional<std::string>& home) {
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  std::string configHome;
  if (const auto env = environment("XDG_CONFIG_HOME"); env && env->front() == '/') {
    configHome = *env;
  } else if (home) {
    configHome = *home + "/.config";
  } else {
    return std::nullopt;
  }
  std::ifstream file(configHome + "/user-dirs.dirs");
  std::optional<std::string> found;
  std::string line;
  // The file is sourced by shells, so a later assignment wins.
  while (std::getline(file, line)) {
    if (auto dir = downloadDirOfLine(line, home)) found = std::move(dir);
  }
  return found;
}

}  // namespace

std::optional<std::string> userDownloadsFolder() {
  std::optional<std::string> home = environment("HOME");
  if (home) home = absolute(*home);
  if (auto fromEnv = environment("XDG_DOWNLOAD_DIR")) {
    if (auto expanded = expandTilde(*fromEnv, home)) {
      if (auto dir = absolute(*expanded)) return dir;
    }
  }
  if (auto dir = fromUserDirsFile(home)) return dir;
  if (home) return absolute(*home + "/Downloads");
  return std::nullopt;
}

}  // namespace bx
