/*
 * Checks where userDownloadsFolder looks and in which order: the XDG_DOWNLOAD_DIR variable, the
 * user-dirs.dirs file, then Downloads under HOME. Each case builds a temporary home, sets the
 * environment with ScopedEnv, writes the file if there is one and compares the result. The
 * environment belongs to the whole process, so each test puts back what it changed.
 */
#include "platform/downloads_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/test_env.h"

namespace bx {
namespace {

// Replaces one environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is copied before the change, because setenv may invalidate the pointer that
  // getenv returned.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  // A copy would restore the variable a second time, possibly over a newer value.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    // No value removes the variable, which differs from setting it to an empty text.
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // Not copied, so the name must outlive the object; the string literals used here do.
  const char* name_;
  // Empty if the variable did not exist, in which case the destructor removes it again.
  std::optional<std::string> old_;
};

struct FolderCase {
  const char* name;
  std::optional<std::string> envDownloadDir;  // "{home}" stands for the temporary HOME
  bool configInXdgConfigHome;                 // else in $HOME/.config
  std::string userDirsFile;                   // empty: no file
  std::optional<std::string> expected;
};

// Keeps "no value" as it is, so an unset variable and an expected missing result pass through
// unchanged. 6 is the length of "{home}".
std::optional<std::string> withHome(const std::optional<std::string>& text, const std::string& home) {
  if (!text) return std::nullopt;
  std::string s = *text;
  for (size_t at; (at = s.find("{home}")) != std::string::npos;) s.replace(at, 6, home);
  return s;
}

class DownloadsFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DownloadsFolder, is_found_in_order_env_user_dirs_default) {
  const FolderCase& c = GetParam();
  // Declared before the ScopedEnv objects and so destroyed after them: the variables no longer
  // point here when the folders are deleted.
  test::TempDir home;
  test::TempDir config;
  ScopedEnv homeEnv("HOME", home.path());
  ScopedEnv downloadEnv("XDG_DOWNLOAD_DIR", withHome(c.envDownloadDir, home.path()));
  ScopedEnv configEnv("XDG_CONFIG_HOME",
                      c.configInXdgConfigHome ? std::optional<std::string>(config.path()) : std::nullopt);
  if (!c.userDirsFile.empty()) {
    const std::string folder = c.configInXdgConfigHome ? config.path() : home.path() + "/.config";
    std::filesystem::create_directories(folder);
    test::writeFile(folder + "/user-dirs.dirs", c.userDirsFile);
  }
  EXPECT_EQ(userDownloadsFolder(), withHome(c.expected, home.path()));
}

// The c after the second accented letter is written as \x63. A hex escape takes in every hex digit
// that follows, so a plain c would become part of \xA9.
const char kUsualFile[] =
    "# This file is written by xdg-user-dirs-update\n"
    "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
    "XDG_DOWNLOAD_DIR=\"$HOME/T\xC3\xA9l\xC3\xA9\x63hargements\"\n"
    "XDG_MUSIC_DIR=\"$HOME/Music\"\n";

// The first case also supplies a user-dirs file, to show that the variable wins, and loses its
// trailing slash. A relative path counts as not set, and the search goes on. The last function
// names each test after its case, so the names must be unique and valid in identifiers.
INSTANTIATE_TEST_SUITE_P(
    Sources, DownloadsFolder,
    ::testing::Values(
        FolderCase{"environment_first", "/data/dl/", false, kUsualFile, "/data/dl"},
        FolderCase{"environment_with_tilde", "~/Incoming", false, "", "{home}/Incoming"},
        FolderCase{"relative_environment_is_ignored", "Incoming", false, "", "{home}/Downloads"},
        FolderCase{"user_dirs_file_in_dot_config", std::nullopt, false, kUsualFile,
                   "{home}/T\xC3\xA9l\xC3\xA9\x63hargements"},
        FolderCase{"user_dirs_file_in_xdg_config_home", std::nullopt, true,
                   "  XDG_DOWNLOAD_DIR = \"/srv/dl\"\n", "/srv/dl"},
        FolderCase{"later_line_wins_and_escapes_are_read", std::nullopt, false,
                   "XDG_DOWNLOAD_DIR=\"$HOME/first\"\nXDG_DOWNLOAD_DIR=\"$HOME/a \\\"b\\\"\"\n",
                   "{home}/a \"b\""},
        FolderCase{"commented_and_relative_lines_are_ignored", std::nullopt, false,
                   "#XDG_DOWNLOAD_DIR=\"$HOME/old\"\nXDG_DOWNLOAD_DIR=\"dl\"\nXDG_DOWNLOAD_DIRS=\"/x\"\n",
                   "{home}/Downloads"},
        FolderCase{"home_prefix_must_end_the_word", std::nullopt, false, "XDG_DOWNLOAD_DIR=\"$HOMEX/dl\"\n",
                   "{home}/Downloads"},
        FolderCase{"no_file_gives_home_downloads", std::nullopt, false, "", "{home}/Downloads"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without HOME neither the default nor a tilde can be resolved, and the result must be empty
// rather than a relative path. The inner blocks restore the variable before the next value is set.
TEST(DownloadsFolderWithoutHome, only_an_absolute_setting_can_name_it) {
  ScopedEnv homeEnv("HOME", std::nullopt);
  ScopedEnv configEnv("XDG_CONFIG_HOME", std::nullopt);
  {
    ScopedEnv downloadEnv("XDG_DOWNLOAD_DIR", std::nullopt);
    EXPECT_EQ(userDownloadsFolder(), std::nullopt);
  }
  {
    ScopedEnv downloadEnv("XDG_DOWNLOAD_DIR", "~/dl");
    EXPECT_EQ(userDownloadsFolder(), std::nullopt);
  }
  {
    ScopedEnv downloadEnv("XDG_DOWNLOAD_DIR", "/mnt/dl");
    EXPECT_EQ(userDownloadsFolder(), "/mnt/dl");
  }
}

}  // namespace
}  // namespace bx
