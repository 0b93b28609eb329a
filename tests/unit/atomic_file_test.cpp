#include "platform/atomic_file.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace bx
