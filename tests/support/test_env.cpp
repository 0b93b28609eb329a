/*
 * Gives tests a private folder on disk and a record of the log, each tied to the life of one
 * object, plus plain whole-file helpers.
 */
#include "support/test_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/log.h"

namespace bx::test {

TempDir::TempDir() {
  // mkdtemp() replaces the six X in place, so the string holds the real path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "bnthvxdl-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken rights away from the folder, and removal needs them back. Errors are
  // dropped rather than thrown from a destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

LogCapture::LogCapture() {
  // The callback holds this object's address, so the destructor must unregister it.
  setLogCapture([this](const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  });
}

LogCapture::~LogCapture() { setLogCapture(nullptr); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

// Takes no lock itself: count() locks the same non-recursive mutex.
bool LogCapture::contains(const std::string& line) const { return count(line) > 0; }

bool LogCapture::containsPrefix(const std::string& prefix) const {
  std::lock_guard lock(mutex_);
  for (const auto& l : lines_) {
    if (l.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

size_t LogCapture::count(const std::string& line) const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const auto& l : lines_) n += l == line;
  return n;
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

// A missing file reads as "", just like an empty one.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace bx::test
