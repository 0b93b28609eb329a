// The window program as a user starts it: the real binary, with the
// environment cleared, so that nothing of the test's display leaks in.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"

namespace bx {
namespace {

test::ProgramRun runWindow(const std::string& environment, const std::string& arguments) {
  return test::runProgram("env -i " + environment + " " BX_WINDOW_PATH " " + arguments + " 2>&1");
}

size_t lineCount(const std::string& text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

TEST(WindowProgram, help_version_and_usage_errors_need_no_display) {
  const test::ProgramRun version = runWindow("", "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, std::string("bnthvxdl ") + BX_VERSION + "\n");

  const test::ProgramRun help = runWindow("", "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("usage: bnthvxdl ", 0), 0u) << help.output;

  const test::ProgramRun bad = runWindow("", "--vendor-id 01209");
  EXPECT_EQ(bad.status, 2) << bad.output;
  EXPECT_EQ(bad.output.rfind("bnthvxdl: --vendor-id takes a hexadecimal USB ID, not \"01209\"\n", 0), 0u)
      << bad.output;
  // The GNU forms, in the wording every program uses.
  const struct {
    const char* arguments;
    const char* says;
  } usage[] = {
      {"--port=/dev/ttyACM0 --simulate", "bnthvxdl: --simulate and --port exclude each other\n"},
      {"--simulate -- extra", "bnthvxdl: unexpected argument \"extra\"\n"},
      {"--verbose=yes", "bnthvxdl: --verbose takes no value\n"},
      {"--port=/dev/ttyACM0 --product-id 1", "bnthvxdl: --product-id applies only with an instrument found on USB, "
                                             "not with --simulate or --port\n"},
  };
  for (const auto& u : usage) {
    const test::ProgramRun run = runWindow("", u.arguments);
    EXPECT_EQ(run.status, 2) << u.arguments;
    EXPECT_EQ(run.output, std::string(u.says) + "Try \"bnthvxdl --help\" for the options.\n") << u.arguments;
  }
  // In the system's language, as the hints are.
  const test::ProgramRun japanese = runWindow("LANG=ja_JP.UTF-8", "--bogus");
  EXPECT_EQ(japanese.status, 2);
  EXPECT_EQ(japanese.output,
            "bnthvxdl: 不明なオプション --bogus\nオプションは \"bnthvxdl --help\" で確認できます。\n");
  // Output that cannot be written is a failure with its reason.
  const test::ProgramRun full = test::runProgram("env -i " BX_WINDOW_PATH " --version 2>&1 >/dev/full");
  EXPECT_EQ(full.status, 1) << full.output;
  EXPECT_NE(full.output.find("bnthvxdl: standard output could not be written: ENOSPC"), std::string::npos)
      << full.output;
}

TEST(WindowProgram, no_display_says_so_in_one_line_and_exits_one) {
  struct Case {
    const char* environment;
    const char* says;
  };
  const Case cases[] = {
      {"", "bnthvxdl: no display: "},
      // Named but not there, or a platform that cannot load: Qt would abort.
      {"DISPLAY=:97", "bnthvxdl: cannot show a window on DISPLAY=:97: "},
      {"QT_QPA_PLATFORM=no-such-platform", "bnthvxdl: cannot show a window on QT_QPA_PLATFORM=no-such-platform: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    const test::ProgramRun run = runWindow(std::string("HOME=/tmp ") + c.environment, "--simulate");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output.rfind(c.says, 0), 0u) << run.output;
    EXPECT_EQ(lineCount(run.output), 1u) << run.output;
  }
  // Without a desktop, the way on is the CLI or a virtual display.
  const test::ProgramRun none = runWindow("HOME=/tmp", "--simulate");
  EXPECT_NE(none.output.find("bnthvxdl-cli"), std::string::npos) << none.output;
  EXPECT_NE(none.output.find("xvfb-run"), std::string::npos) << none.output;
}

}  // namespace
}  // namespace bx
