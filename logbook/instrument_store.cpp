/*
 * Keeps instrument identities and the link from each saved dive to a serial number in two text
 * files, and reads them back for the export. identified() has to come first: it sets the folder
 * and the current instrument that diveSaved() relies on. The identity file is read, changed in
 * memory and replaced whole, while the dive file only grows by a line. Reading skips lines of the
 * wrong shape, so a damaged line costs only itself.
 */
#include "logbook/instrument_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/log.h"
#include "platform/unique_fd.h"

namespace bx {
namespace {

constexpr size_t kFieldMax = 64;
// A lifetime of dives is a few MB of index; a file far larger is not ours.
constexpr size_t kStoreMaxBytes = 16 * 1024 * 1024;

// Cuts to 64 bytes and turns each control byte into '?', so "AB\tC" becomes "AB?C". Tabs and line
// ends are the separators of the files, so text has to pass through here before it is stored.
std::string field(std::string_view text) {
  std::string out;
  for (char ch : text.substr(0, kFieldMax)) {
    const auto b = static_cast<unsigned char>(ch);
    out += b < 0x20 || b == 0x7F ? '?' : ch;
  }
  return out;
}

std::string fileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The whole file when it is a regular file of reasonable size; "" otherwise.
std::string readSmallFile(const std::string& path) {
  // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
  // from hanging on a FIFO, which the regular-file test then turns away.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kStoreMaxBytes) {
    return {};
  }
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t have = 0;
  while (have < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + have, text.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  // The file may have shrunk since fstat, or a read may have failed; only the bytes really read
  // are kept.
  text.resize(have);
  return text;
}

// Each complete line's tab-separated fields.
template <typename Fn>
void forEachLine(std::string_view text, Fn&& fn) {
  // Text after the last line end is never passed to fn. The fields are views into text, so fn must
  // copy what it keeps. An empty line arrives as one empty field.
  for (size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
    std::vector<std::string_view> fields;
    std::string_view line = text.substr(0, end);
    for (size_t tab; (tab = line.find('\t')) != std::string_view::npos; line.remove_prefix(tab + 1)) {
      fields.push_back(line.substr(0, tab));
    }
    fields.push_back(line);
    fn(fields);
  }
}

}  // namespace

// The pointer refers into the instruments vector, so it holds only while that vector is unchanged.
// A serial number with no matching instrument also gives nullptr.
const InstrumentIdentity* InstrumentMemory::instrumentOf(const std::string& csvFileName) const {
  const auto it = diveSerial.find(csvFileName);
  if (it == diveSerial.end()) return nullptr;
  for (const auto& i : instruments) {
    if (i.serialNumber == it->second) return &i;
  }
  return nullptr;
}

// "/home/a/log/" gives "/home/a", "/log" gives "/", and a bare "log" gives an empty string, which
// the reader and the store take as having no place to keep anything.
std::string InstrumentStoreFolder(const std::string& logFolder) {
  std::string folder = logFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const size_t slash = folder.rfind('/');
  // No folder known yet (or a bare name): nowhere to remember anything.
  return slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : folder.substr(0, slash);
}

InstrumentMemory ReadInstrumentMemory(const std::string& folder) {
  InstrumentMemory memory;
  if (folder.empty()) return memory;
  forEachLine(readSmallFile(folder + "/" + kInstrumentsFileName), [&memory](const auto& f) {
    if (f.size() != 3) return;
    InstrumentIdentity i{field(f[0]), field(f[1]), field(f[2])};
    if (i.known()) memory.instruments.push_back(std::move(i));
  });
  forEachLine(readSmallFile(folder + "/" + kDiveInstrumentsFileName), [&memory](const auto& f) {
    // Assigning through the key lets a later line replace an earlier one for the same dive.
    if (f.size() == 2 && !f[0].empty()) memory.diveSerial[std::string(f[0])] = std::string(f[1]);
  });
  return memory;
}

bool InstrumentStore::identified(const std::string& folder, const InstrumentIdentity& instrument) {
  folder_ = folder;
  // Cleaned before the comparison below, because the file holds cleaned text; a raw value with a
  // control byte would differ each time and cause a rewrite at every identification.
  current_ = {field(instrument.model), field(instrument.serialNumber), field(instrument.firmware)};
  if (!current_.known() || folder.empty()) return true;
  auto memory = ReadInstrumentMemory(folder);
  auto& list = memory.instruments;
  const auto same = std::find_if(list.begin(), list.end(),
                                 [this](const InstrumentIdentity& i) { return i.serialNumber == current_.serialNumber; });
  if (same != list.end() && *same == current_) return true;
  if (same != list.end()) {
    *same = current_;  // a firmware update
  } else {
    list.push_back(current_);
  }
  std::string text;
  for (const auto& i : list) text += i.model + '\t' + i.serialNumber + '\t' + i.firmware + '\n';
  AtomicFile file;
  std::string error;
  const std::string path = folder + "/" + kInstrumentsFileName;
  if (!file.open(path, error) || !file.write(text) || !file.commit(error)) {
    // write() takes no error argument, so after it fails the text has to be fetched from the file
    // object.
    if (error.empty()) error = file.errorText();
    log(LogLevel::Warning, "InstrumentStore:%s not written:%s", path.c_str(), error.c_str());
    return false;
  }
  log(LogLevel::Info, "InstrumentStore:remembered %s SN.%s", current_.model.c_str(), current_.serialNumber.c_str());
  return true;
}

bool InstrumentStore::diveSaved(const std::string& csvPath) {
  // With no folder or serial number there is nothing to record, and that counts as success.
  if (folder_.empty() || current_.serialNumber.empty()) return true;
  const std::string line = field(fileName(csvPath)) + '\t' + current_.serialNumber + '\n';
  const std::string path = folder_ + "/" + kDiveInstrumentsFileName;
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  struct stat st;
  // One write of the whole line, so a line is either there or cut short (and then not read).
  const bool ok = fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
                  ::write(fd.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
  if (!ok) log(LogLevel::Warning, "InstrumentStore:%s not written:%s", path.c_str(), std::strerror(errno));
  return ok;
}

}  // namespace bx
