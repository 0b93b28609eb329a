// The window program as a desktop session stops it: SIGTERM (logout) and
// SIGINT (Ctrl+C in its terminal) end it from its event loop with 143 and
// 130; and each start sweeps the staging files a killed run left.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <tuple>

#include "support/run_program.h"
#include "support/test_env.h"

namespace bx {
namespace {

namespace fs = std::filesystem;

TEST(WindowSignals, EndTheWindowWithTheirStatusAfterTheStartSweep) {
  for (const auto& [signalNumber, status] : {std::tuple{SIGTERM, 143}, std::tuple{SIGINT, 130}}) {
    test::TempDir home;
    const std::string voice = home.path() + "/Bnthvxdl/voice";
    fs::create_directories(voice);
    const std::string stale = voice + "/.2026-12-01_10-00_3_voice.wav.AbC123";
    const std::string other = voice + "/.notes.wav.AbC123";
    for (const auto& path : {stale, other}) {
      test::writeFile(path, "half a file");
      fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(2));
    }
    const std::string output = home.file("window.out");
    test::BackgroundProgram window("env HOME=" + home.path() + " XDG_DOWNLOAD_DIR=" + home.path() +
                                   " QT_QPA_PLATFORM=offscreen " BX_WINDOW_PATH " --simulate --verbose >" + output +
                                   " 2>&1");
    ASSERT_TRUE(window.started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The sweep runs once the window is shown, on a thread of its own.
    while (test::readFile(output).find("removed stale staging file") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(test::readFile(output).find("removed stale staging file"), std::string::npos) << test::readFile(output);
    EXPECT_NE(test::readFile(output).find("viewDidLoad end.."), std::string::npos);
    EXPECT_FALSE(test::fileExists(stale));
    EXPECT_TRUE(test::fileExists(other));
    window.signal(signalNumber);
    EXPECT_EQ(window.wait(), status) << test::readFile(output);
    EXPECT_NE(test::readFile(output).find("stopped by signal " + std::to_string(signalNumber)), std::string::npos);
  }
}

}  // namespace
}  // namespace bx
