// The CLI as it goes: a progress line on a terminal and none in a pipe,
// the saved lines as items end, the time-out counted from the last
// progress, and what a signal or a failed item leaves on the screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "sim/instrument.h"
#include "support/link_harness.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace bx {
namespace {

// The command opens with a variable assignment, so it works only where a shell or env reads it.
// The fixed day keeps the cut-off of --range the same whenever the tests run.
const std::string kCli = std::string("BNTHVXDL_TODAY=2026-12-18 ") + BX_CLI_PATH;

test::ProgramRun runCli(const std::string& arguments) { return test::runProgram(kCli + " " + arguments + " 2>&1"); }

// The CLI with a real terminal on both its outputs (script's pty).
test::ProgramRun runCliOnTerminal(const std::string& arguments) {
  // With -e script passes on the command's own exit status, so status checks work as they do in a
  // pipe; -q drops its banner, -f flushes each write and /dev/null takes the typescript. The
  // command sits inside double quotes, so the arguments must hold none.
  return test::runProgram("script -qfec \"" + kCli + " " + arguments + "\" /dev/null");
}

class CliProgress : public ::testing::Test {
 protected:
  // A second call in one test swaps in a new simulator, so port() must be called again after it. A
  // failed start marks the test as failed but returns only from this helper; the test body goes
  // on.
  void start(sim::Config config) {
    instrument = std::make_unique<sim::Instrument>(std::move(config));
    std::string error;
    ASSERT_TRUE(instrument->start(error)) << error;
  }
  // Dereferences the instrument, so start() has to come first.
  std::string port() const {
    return "--port " + instrument->slavePath() + " --downloads " + downloads.path() + " --range 5";
  }
  static sim::Config paced(int bytesPerSecond) {
    sim::Config config = test::testInstrumentConfig();
    config.bytesPerSecond = bytesPerSecond;
    return config;
  }

  test::TempDir downloads;
  std::unique_ptr<sim::Instrument> instrument;
};

TEST_F(CliProgress, AProgressLineOnATerminalAndNoneInAPipe) {
  start(paced(400000));
  const auto terminal = runCliOnTerminal(port() + " --download-voice 0");
  ASSERT_EQ(terminal.status, 0) << terminal.output;
  EXPECT_NE(terminal.output.find("\rClip 1 of 1, "), std::string::npos) << terminal.output;
  EXPECT_NE(terminal.output.find(" %"), std::string::npos) << terminal.output;
  // Taken off the line before the next line is printed.
  EXPECT_NE(terminal.output.find("\r\x1b[Kmessage: "), std::string::npos) << terminal.output;

  // Both runs begin with nothing saved, so the terminal is the only difference between them.
  std::filesystem::remove_all(downloads.path() + "/Bnthvxdl");
  const auto pipe = runCli(port() + " --download-voice 0");
  ASSERT_EQ(pipe.status, 0) << pipe.output;
  EXPECT_EQ(pipe.output.find("Clip 1 of 1"), std::string::npos) << pipe.output;
  // Carriage return and escape are the bytes that redraw the line on a terminal; neither may reach
  // a pipe.
  EXPECT_EQ(pipe.output.find('\r'), std::string::npos) << pipe.output;
  EXPECT_EQ(pipe.output.find('\x1b'), std::string::npos) << pipe.output;
  EXPECT_NE(pipe.output.find("voice-saved[0]: "), std::string::npos) << pipe.output;
}

TEST_F(CliProgress, ATransferLongerThanTheTimeOutSucceedsWhileItMoves) {
  // 1.6 MB at 400 kB/s: four times the time-out, always moving.
  sim::Config config = paced(400000);
  config.clips = {sim::VoiceClip{{2026, 12, 10}, 8, 39, 0, 0x100, 0x10B}};
  start(config);
  const auto began = std::chrono::steady_clock::now();
  const auto run = runCli(port() + " --timeout 1 --download-voice 0");
  EXPECT_EQ(run.status, 0) << run.output;
  // With a time-out of 1 s, a limit counted from the start would have ended the run before this.
  // The lower bound keeps a fast transfer from passing without testing that.
  EXPECT_GT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2)) << "the clip was not long enough";
  EXPECT_NE(run.output.find("voice-saved[0]: "), std::string::npos) << run.output;
}

TEST_F(CliProgress, ATimeOutSaysWhatWasInFlightAndHowFarItGot) {
  // The clip stops coming after 2.1 MB.
  sim::Config config = test::testInstrumentConfig();
  // 2,100,000 bytes show up as 2.1 in the message below, so its MB are millions of bytes.
  config.voice.stallAfterBytes = 2100000;
  config.voice.stallAttempts = 100;
  start(config);
  const auto run = runCli(port() + " --timeout 1 --download-voice 0");
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_NE(run.output.find("bnthvxdl-cli: timed out: nothing moved for 1 s while downloading Clip 1 of 1: 2.1 of 5.2 MB ("),
            std::string::npos)
      << run.output;

  // An instrument that never answers is said to be so, not another model.
  sim::Config silent = test::testInstrumentConfig();
  silent.silentCommands = {"#kind"};
  start(silent);
  // At 1 s the time-out runs out before identification gives up by itself, hence status 3. With
  // the 30 s further down, identification gives up first and the run ends with status 1, naming
  // the command that got no answer.
  const auto waited = runCli(port() + " --timeout 1");
  EXPECT_EQ(waited.status, 3) << waited.output;
  EXPECT_NE(waited.output.find("timed out: nothing moved for 1 s while identifying the instrument"), std::string::npos)
      << waited.output;
  const auto given = runCli(port() + " --timeout 30");
  EXPECT_EQ(given.status, 1) << given.output;
  EXPECT_NE(given.output.find("bnthvxdl-cli: the instrument does not answer \"#kind\""), std::string::npos)
      << given.output;
  EXPECT_EQ(given.output.find("another model"), std::string::npos) << given.output;
}

TEST_F(CliProgress, SigintInABatchPrintsWhatWasSavedBeforeItsStatus) {
  // Slow pacing keeps the batch going after its first clip is saved, which leaves time for the
  // signal to land inside it.
  start(paced(400000));
  const std::string out = downloads.file("cli.out");
  // env takes the assignment at the front of kCli and then becomes the CLI itself, so it adds no
  // process between the signal and the program.
  test::BackgroundProgram cli("env " + kCli + " " + port() + " --download-voice new >'" + out + "' 2>&1");
  ASSERT_TRUE(cli.started());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The output goes to a file because it has to be read while the program still runs. The deadline
  // only stops a hang; the assertion after the loop tells the two ways out apart.
  while (test::readFile(out).find("voice-saved[") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Each saved line comes when its item ends, long before the batch does.
  ASSERT_NE(test::readFile(out).find("voice-saved["), std::string::npos) << test::readFile(out);
  cli.signal(SIGINT);
  // 130 is 128 plus 2, the number of SIGINT.
  EXPECT_EQ(cli.wait(), 130) << test::readFile(out);
  const std::string output = test::readFile(out);
  const size_t summary = output.find("summary: voice ");
  ASSERT_NE(summary, std::string::npos) << output;
  // A saved line was seen before the signal, so a summary that counts none would contradict it.
  EXPECT_EQ(output.find("summary: voice 0 saved"), std::string::npos) << output;
  EXPECT_LT(summary, output.find("bnthvxdl-cli: SIGINT: stopped")) << output;
}

TEST_F(CliProgress, GnuOptionFormsAndOutputThatCannotBeWritten) {
  start(test::testInstrumentConfig());
  const auto joined = runCli("--port=" + instrument->slavePath() + " --downloads=" + downloads.path() +
                             " --range=5 --list-only --");
  EXPECT_EQ(joined.status, 0) << joined.output;
  EXPECT_NE(joined.output.find("voice[0]: "), std::string::npos) << joined.output;

  // After a bare "--" a word is no longer an option, and the CLI takes no plain arguments, so this
  // is a usage error.
  const auto stray = runCli(port() + " --list-only -- extra");
  EXPECT_EQ(stray.status, 2);
  EXPECT_EQ(stray.output, "bnthvxdl-cli: unexpected argument \"extra\"\nTry \"bnthvxdl-cli --help\" for the options.\n");

  for (const std::string& arguments : {std::string("--version"), port() + " --list-only"}) {
    // The order of the redirections matters: standard error is tied to the pipe first, then
    // standard output alone moves to /dev/full, where each write fails with ENOSPC. The other way
    // round the error message would be lost too.
    const auto full = test::runProgram(kCli + " " + arguments + " 2>&1 >/dev/full");
    EXPECT_EQ(full.status, 1) << arguments << "\n" << full.output;
    EXPECT_NE(full.output.find("bnthvxdl-cli: standard output could not be written: ENOSPC"), std::string::npos)
        << full.output;
  }
  const auto sim = test::runProgram(std::string(BX_SIM_PATH) + " --help 2>&1 >/dev/full");
  EXPECT_EQ(sim.status, 1) << sim.output;
  EXPECT_NE(sim.output.find("bx340-sim: standard output could not be written: ENOSPC"), std::string::npos);
  const auto simUsage = test::runProgram(std::string(BX_SIM_PATH) + " --rate=x 2>&1");
  EXPECT_EQ(simUsage.status, 2);
  EXPECT_EQ(simUsage.output, "bx340-sim: bad number for --rate: x\nTry \"bx340-sim --help\" for the options.\n");
}

}  // namespace
}  // namespace bx
