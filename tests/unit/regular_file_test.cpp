#include "platform/regular_file.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "logbook/dive_csv_reader.h"
#include "platform/atomic_file.h"
#include "support/test_env.h"

namespace bx {
namespace {

// What may stand where we open a file of ours. A pty's slave stands for a
// tty: opened the ordinary way, a read of it (or of a FIFO) blocks for ever.
struct Place {
  const char* name;
  std::function<void(const std::string& at, const std::string& tty)> make;
  const char* typeForReading;  // nullptr: a regular file, opened
  const char* typeForWriting;  // what a write open of ours meets at `at`
};

const Place kPlaces[] = {
    {"regular file", [](const std::string& at, const std::string&) { test::writeFile(at, "x"); }, nullptr, nullptr},
    {"FIFO", [](const std::string& at, const std::string&) { ::mkfifo(at.c_str(), 0600); }, "a FIFO", "a FIFO"},
    {"directory", [](const std::string& at, const std::string&) { ::mkdir(at.c_str(), 0700); }, "a directory",
     "a directory"},
    {"symlink to a FIFO",
     [](const std::string& at, const std::string&) {
       ::mkfifo((at + ".fifo").c_str(), 0600);
       ::symlink((at + ".fifo").c_str(), at.c_str());
     },
     "a FIFO", "a symbolic link"},
    {"tty", [](const std::string& at, const std::string& tty) { ::symlink(tty.c_str(), at.c_str()); },
     "a character device", "a symbolic link"},
};

class RegularFile : public ::testing::Test {
 protected:
  RegularFile() {
    char name[256];
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) std::abort();
    tty_ = name;
  }
  ~RegularFile() override {
    ::close(master_);
    ::close(slave_);
  }
  // Named like a dive CSV, one name per kind.
  std::string place(const Place& p) {
    std::string name = std::string("7_") + p.name + "_profile.csv";
    for (char& c : name) c = c == ' ' ? '_' : c;
    const std::string at = dir_.file(name);
    p.make(at, tty_);
    return at;
  }
  test::TempDir dir_;
  std::string tty_;
  int master_ = -1, slave_ = -1;
};

// Every open returns at once: none of these waits for a writer or a line.
TEST_F(RegularFile, ReadingOpensOnlyARegularFileAndNamesWhatElseItFound) {
  for (const Place& p : kPlaces) {
    SCOPED_TRACE(p.name);
    const std::string at = place(p);
    const OpenedFile opened = openRegularForReading(at);
    const DiveCsvRead read = ReadDiveCsvFile(at);
    if (!p.typeForReading) {
      EXPECT_TRUE(opened);
      EXPECT_EQ(read.error.rfind("line ", 0), 0u) << read.error;  // read, and found not to be a dive
      continue;
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(opened.error.reason(), std::string("not a regular file (") + p.typeForReading + ")");
    EXPECT_EQ(read.error, std::string("cannot open: not a regular file (") + p.typeForReading + ")");
  }
}

TEST_F(RegularFile, WritingNeverFollowsALinkNorOpensAnythingButARegularFile) {
  for (const Place& p : kPlaces) {
    SCOPED_TRACE(p.name);
    const std::string at = place(p);
    const OpenedFile opened = openRegularForWriting(at);
    const OpenedFile created = createRegularFile(at);
    EXPECT_FALSE(created);  // something is there already
    if (!p.typeForWriting) {
      EXPECT_TRUE(opened);
      EXPECT_EQ(created.error.osError, EEXIST);
      continue;
    }
    EXPECT_FALSE(opened);
    const std::string reason = std::string("not a regular file (") + p.typeForWriting + ")";
    EXPECT_EQ(opened.error.reason(), reason);
    EXPECT_EQ(created.error.reason(), reason);
    EXPECT_EQ(created.error.text(), "create: " + reason);
  }
  // The link to the tty was not followed into it: nothing reached the line.
  pollfd line{master_, POLLIN, 0};
  EXPECT_EQ(::poll(&line, 1, 0), 0);
}

// A staging file of ours never opens what stands at the target: the target
// is replaced by the rename (a directory refuses it, as before).
TEST_F(RegularFile, ASavedFileReplacesWhateverStoodAtItsName) {
  for (const Place& p : kPlaces) {
    SCOPED_TRACE(p.name);
    const std::string at = place(p);
    AtomicFile file;
    std::string error;
    ASSERT_TRUE(file.open(at, error)) << error;
    file.write("saved");
    const bool committed = file.commit(error);
    if (p.typeForReading && std::string(p.typeForReading) == "a directory") {
      EXPECT_FALSE(committed);
      EXPECT_EQ(file.error().step, std::string("rename"));
      EXPECT_EQ(file.error().osError, EISDIR);
      continue;
    }
    ASSERT_TRUE(committed) << error;
    struct stat st;
    ASSERT_EQ(::lstat(at.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(test::readFile(at), "saved");
  }
}

}  // namespace
}  // namespace bx
