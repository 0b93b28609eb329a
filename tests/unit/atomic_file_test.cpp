#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/test_env.h"

namespace bx {
namespace {

// Each way a save can fail leaves the target as it was and names the
// operating system's reason, which the user's message shows.
TEST(AtomicFileReason, EachFailureNamesTheOsReasonAndKeepsTheTarget) {
  struct Case {
    const char* name;
    std::function<std::string(const test::TempDir&)> arrange;  // returns the target
    std::string reasonPrefix;
  };
  const Case cases[] = {
      {"folder missing", [](const test::TempDir& d) { return d.file("gone/x.csv"); }, "ENOENT ("},
      {"folder in the way of the name",
       [](const test::TempDir& d) {
         std::filesystem::create_directories(d.file("x.csv/inside"));
         return d.file("x.csv");
       },
       "EISDIR ("},
      {"disk full",
       [](const test::TempDir& d) {
         testing_hooks::failWritesAfterBytes(10);
         test::writeFile(d.file("x.csv"), "earlier");
         return d.file("x.csv");
       },
       "ENOSPC ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string target = c.arrange(dir);
    AtomicFile file;
    std::string error;
    if (file.open(target, error)) {
      file.write(std::string(300 * 1024, 'x'));
      EXPECT_FALSE(file.commit(error));
    }
    testing_hooks::failWritesAfterBytes(-1);
    EXPECT_EQ(file.failureReason().rfind(c.reasonPrefix, 0), 0u) << file.failureReason();
    EXPECT_FALSE(error.empty());
    if (std::filesystem::is_regular_file(target)) {
      EXPECT_EQ(test::readFile(target), "earlier");
    }
    // Nothing but what the case made.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_LE(entries, 1u);
  }
}

// A saved file is the user's like any other: their umask decides who may
// read it.
TEST(AtomicFileMode, TheUmaskDecidesTheSavedFilesMode) {
  for (const mode_t mask : {mode_t{077}, mode_t{022}, mode_t{002}}) {
    SCOPED_TRACE(mask);
    test::TempDir dir;
    const mode_t before = ::umask(mask);
    AtomicFile file;
    std::string error;
    const bool saved = file.open(dir.file("x.csv"), error) && file.write("x") && file.commit(error);
    ::umask(before);
    ASSERT_TRUE(saved) << error;
    struct stat st;
    ASSERT_EQ(::stat(dir.file("x.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  }
}

}  // namespace
}  // namespace bx
