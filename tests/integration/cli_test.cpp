/*
 * Runs the command-line program as a separate process and checks its exit status, its printed
 * lines and the files it leaves. Most tests fill in a sim::Config, call start() to put a simulated
 * instrument on a pty, and pass port() plus further options to runCli(), which waits for the end
 * and returns status and output together. Tests that send a signal use RunningCli instead, which
 * leaves the program in the background and its output in a file. Tests of usage errors, saved
 * files or the built-in simulator never call start(). The statuses expected are 0 for success, 1
 * for a failure, 2 for wrong usage, 3 for a time-out and 128 plus the number for a signal.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "sim/instrument.h"
#include "support/link_harness.h"
#include "support/run_program.h"
#include "support/test_env.h"
#include "support/uddf_schema.h"
#include "support/worked_example.h"

namespace bx {
namespace {

using CliRun = test::ProgramRun;

// Runs the command-line front end against the simulator on its pty.
CliRun runCli(const std::string& arguments) {
  // The day is fixed for this one command, so what --range lets through does not change with the
  // calendar. Standard error joins standard output, so tests find messages from both in one
  // string.
  return test::runProgram(std::string("BNTHVXDL_TODAY=2026-12-18 ") + BX_CLI_PATH + " " + arguments + " 2>&1");
}

// The CLI started in the background, its output going to a file.
class RunningCli : public test::BackgroundProgram {
 public:
  // The base is built before outputFile_, so the command has to use the parameter and not the
  // member. The path stands in single quotes and must not contain one.
  RunningCli(const std::string& arguments, const std::string& outputFile)
      : BackgroundProgram(std::string("env BNTHVXDL_TODAY=2026-12-18 ") + BX_CLI_PATH + " " + arguments + " >'" +
                          outputFile + "' 2>&1"),
        outputFile_(outputFile) {}
  // Reads the file afresh on each call, so while the program runs the text may stop in the middle
  // of a line.
  std::string output() const { return test::readFile(outputFile_); }

 private:
  std::string outputFile_;
};

// The hidden staging files of AtomicFile in a folder.
std::vector<std::string> stagingFiles(const std::string& folder) {
  // With an error code passed in, a folder that does not exist gives an empty list instead of an
  // exception. The signal test depends on this, as it starts polling before the CLI has made its
  // folders.
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 1 && name[0] == '.') names.push_back(name);
  }
  return names;
}

// Each test gets its own fixture, so the download folder starts empty and no simulator runs until
// start() is called. Members go in reverse order: the simulator stops before the folder is
// removed.
class Cli : public ::testing::Test {
 protected:
  // Calling this again replaces the simulator, which the loops over fault cases use; the path in
  // port() must then be asked for again. A failed assertion here leaves only this helper, not the
  // test that called it.
  void start(sim::Config config = test::testInstrumentConfig()) {
    instrument = std::make_unique<sim::Instrument>(std::move(config));
    std::string error;
    ASSERT_TRUE(instrument->start(error)) << error;
  }
  // Needs a started instrument. No --range is set here, so a test that depends on older recordings
  // has to add it.
  std::string port() const { return "--port " + instrument->slavePath() + " --downloads " + downloads.path(); }

  test::TempDir downloads;
  std::unique_ptr<sim::Instrument> instrument;
};

TEST_F(Cli, PrintsTheIdentityAndBothListsAndExitsZero) {
  start();
  const CliRun run = runCli(port() + " --range 5");
  EXPECT_EQ(run.status, 0) << run.output;
  // One search string for three lines also pins their order and that nothing is printed between
  // them.
  EXPECT_NE(run.output.find("model: BX340\nversion: V1.180 JPN BX340 240301 R2\nserial: SN.00123456\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("voice[0]: "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("log[0]: "), std::string::npos) << run.output;
}

TEST_F(Cli, AnotherModelShowsTheMessageAndExitsOne) {
  sim::Config config = test::testInstrumentConfig();
  // The reply is well formed but names a different model, so the run must stop before it prints
  // any identity.
  config.kindReply = "OK BX350CS\r\n";
  start(config);
  const CliRun run = runCli(port());
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("message: "), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("model:"), std::string::npos) << run.output;
}

TEST_F(Cli, SavesTheVoiceClipAsItsWaveFile) {
  start();
  const CliRun run = runCli(port() + " --range 5 --download-voice 0");
  ASSERT_EQ(run.status, 0) << run.output;
  // Row 0 is the first recording of the reply that is long enough and recent enough.
  const std::string folder = downloads.path() + "/Bnthvxdl/voice";
  std::string wav;
  // Only one clip was asked for, so the folder should hold one file and the loop ends with its
  // content in wav.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) wav = test::readFile(entry.path());
  ASSERT_GT(wav.size(), 44u) << run.output;
  bool matched = false;
  // A row number need not equal the simulator's clip number, since short or old recordings are
  // left out of the list. The data is therefore compared with each of the first ten clips: the
  // file must be exactly 44 bytes longer, the size of the WAV header, and the same from byte 44
  // on.
  for (int k = 0; k < 10 && !matched; ++k) {
    const auto clip = instrument->clipBytes(k);
    matched = !clip.empty() && wav.size() == clip.size() + 44 &&
              std::memcmp(clip.data(), wav.data() + 44, clip.size()) == 0;
  }
  EXPECT_TRUE(matched) << "the WAV data is not any clip of the simulator";
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // Once the WAV is saved, the file that collected the incoming data must be gone.
  EXPECT_FALSE(test::fileExists(downloads.path() + "/Bnthvxdl/tempVoiceData.bin"));
}

TEST_F(Cli, TheWorkedExampleBlockGivesExactlyItsFile) {
  sim::Config config = test::testInstrumentConfig();
  // With a single dive, block 0 belongs to row 0, the row downloaded below.
  config.dives = sim::generateDives(config.referenceDate, 1);
  const auto block = test::workedExampleBlock();
  // The example's bytes replace what the simulator would send for block 0. std::copy does not grow
  // its target, so the raw block must be at least as long as the example.
  std::copy(block.begin(), block.end(), config.rawBlocks[0].begin());
  start(config);
  // Five years back reaches the example's date (2023-05-15).
  const CliRun run = runCli(port() + " --range 5 --download-log 0");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("log[0]: 2023/05/15 05:30 45min"), std::string::npos) << run.output;
  // The search text holds a backslash and the letter n, not a line break: the CLI prints a line
  // break inside a message in that escaped form.
  EXPECT_NE(run.output.find("message: 2023-05-15_05-30_45\\n"), std::string::npos) << run.output;
  // The whole file is compared, so any change in the CSV's columns, rounding or line ends fails
  // here.
  EXPECT_EQ(test::readFile(downloads.path() + "/Bnthvxdl/log/" + test::kWorkedExampleFileName),
            test::kWorkedExampleCsv);
}

TEST_F(Cli, ADownloadThatIsNotSavedExitsOne) {
  start();
  // The voice folder is a file: nothing can be saved there.
  std::filesystem::create_directories(downloads.path() + "/Bnthvxdl");
  test::writeFile(downloads.path() + "/Bnthvxdl/voice", "not a folder");
  const CliRun run = runCli(port() + " --range 5 --download-voice 0");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("bnthvxdl-cli: 1 download(s) not saved\n"), std::string::npos) << run.output;
  // The transfer itself worked and only the last step failed, so the received data must still be
  // there.
  EXPECT_TRUE(test::fileExists(downloads.path() + "/Bnthvxdl/tempVoiceData.bin")) << run.output;
}

TEST_F(Cli, FoldersThatCannotBeMadeExitOneAndSaySo) {
  start();
  // A file where the data folder would go: neither folder can be made.
  test::writeFile(downloads.path() + "/Bnthvxdl", "not a folder");
  // No download is asked for, yet the status is 1: folders that cannot be made are a failure by
  // themselves.
  const CliRun run = runCli(port() + " --range 5");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("message: voice folder create error!\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("bnthvxdl-cli: the download folders could not be made"), std::string::npos)
      << run.output;
}

TEST_F(Cli, UsageErrorsAndTimeOutsHaveTheirOwnStatus) {
  // These usage errors are found from the arguments alone, so no simulator has been started yet.
  EXPECT_EQ(runCli("--range 9").status, 2);
  EXPECT_EQ(runCli("--port /dev/null --simulate").status, 2);
  const CliRun bogus = runCli("--bogus");
  EXPECT_EQ(bogus.status, 2);
  // Comparing the complete output shows that nothing else is printed beside the error and the
  // hint.
  EXPECT_EQ(bogus.output, "bnthvxdl-cli: unknown option --bogus\nTry \"bnthvxdl-cli --help\" for the options.\n");
  const CliRun version = runCli("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, std::string("bnthvxdl-cli ") + BX_VERSION + "\n");
  sim::Config config = test::testInstrumentConfig();
  // The port opens but the first question gets no answer, so the run waits until its time-out and
  // ends with 3. A port that cannot be opened, as in the last check, ends with 1 although a
  // time-out was given too.
  config.silentCommands = {"#kind"};
  start(config);
  EXPECT_EQ(runCli(port() + " --timeout 1").status, 3);
  EXPECT_EQ(runCli("--port /dev/no-such-node --timeout 5").status, 1);
}

// Each case lets the instrument answer as the right model and then breaks a later step. Status 1
// instead of 3 shows that the fault was recognised and not just waited out.
TEST_F(Cli, IdentificationFailuresAfterTheKindReplySayWhich) {
  const struct {
    const char* fault;
    const char* why;
  } cases[] = {
      {"gser", "its reply to \"#gser\" was not understood"},
      {"detail", "its reply to \"#detail\" was not understood"},
      {"hang-up", "the instrument's port closed while identifying it"},
  };
  for (const auto& c : cases) {
    sim::Config config = test::testInstrumentConfig();
    const std::string fault = c.fault;
    if (fault == "gser") config.gserReply = "NG\r\n";
    if (fault == "detail") config.detailReply = "OK\r\n";
    if (fault == "hang-up") config.hangUpOn = {"#detail"};
    // Every pass starts a fresh simulator, so a fault set for one case cannot carry over to the
    // next.
    start(config);
    const CliRun run = runCli(port() + " --timeout 20");
    EXPECT_EQ(run.status, 1) << c.fault << "\n" << run.output;
    EXPECT_NE(run.output.find(c.why), std::string::npos) << c.fault << "\n" << run.output;
  }
}

TEST_F(Cli, APortThatClosesAtAnyPhaseEndsTheRunAtOnce) {
  // Hang-ups during the lists and during each download: the run ends with
  // the phase named, long before its timeout.
  const struct {
    const char* fault;
    const char* extra;
    const char* why;
  } cases[] = {
      {"vi", "", "while reading its lists"},
      {"clip", " --download-voice 0", "while downloading voice row 0"},
      {"block", " --download-log 0", "while downloading log row 0"},
  };
  for (const auto& c : cases) {
    sim::Config config = test::testInstrumentConfig();
    const std::string fault = c.fault;
    if (fault == "vi") config.hangUpOn = {"vi"};
    if (fault == "clip") config.voice.hangUpAfterBytes = 1000;
    if (fault == "block") {
      // One dive: the index walk reads its block once, the download again.
      config.dives = sim::generateDives(config.referenceDate, 1);
      // The 2 picks the second "lp" command. With one dive that is the read made by the download;
      // with more dives it could fall into the index walk, and the message would name the lists
      // instead.
      config.faults.push_back({"lp", 2, false, sim::CommandFault::Action::HangUpAfter, 1000, {}});
    }
    start(config);
    const auto began = std::chrono::steady_clock::now();
    const CliRun run = runCli(port() + " --range 5 --timeout 30" + c.extra);
    EXPECT_EQ(run.status, 1) << c.fault << "\n" << run.output;
    EXPECT_NE(run.output.find(std::string("the instrument's port closed ") + c.why), std::string::npos)
        << c.fault << "\n" << run.output;
    // The limit of 20 s lies well below the 30 s time-out, so a run that merely waited for the
    // time-out would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20)) << c.fault;
  }
}

TEST_F(Cli, OpenFailuresGiveTheOsReason) {
  const CliRun missing = runCli("--port /dev/no-such-node --timeout 5");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("/dev/no-such-node: Error: couldn't open serial port: ENOENT"), std::string::npos)
      << missing.output;
  // /dev/null opens without trouble but is not a terminal, so this failure comes one step later
  // than a missing node.
  const CliRun notATty = runCli("--port /dev/null --downloads " + downloads.path() + " --timeout 5");
  EXPECT_EQ(notATty.status, 1);
  EXPECT_NE(notATty.output.find("ENOTTY"), std::string::npos) << notATty.output;

  // A node the user may not open (as root, run as nobody: root opens anything).
  const std::string node = downloads.file("node");
  // An ordinary file is enough: with mode 0 the open is refused before anything can ask whether it
  // is a terminal.
  test::writeFile(node, "");
  ::chmod(node.c_str(), 0);
  ::chmod(downloads.path().c_str(), 0777);
  const std::string asUser = ::getuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  // The command is built by hand because setpriv has to stand before the program, where runCli()
  // has no place for it.
  const CliRun denied = test::runProgram(asUser + BX_CLI_PATH + " --port " + node + " --downloads " +
                                         downloads.path() + " --timeout 5 2>&1");
  EXPECT_EQ(denied.status, 1) << denied.output;
  EXPECT_NE(denied.output.find("EACCES (Permission denied)"), std::string::npos) << denied.output;
  // A refused port must come with help: the output has to mention the dialout group and the udev
  // rules file.
  EXPECT_NE(denied.output.find("dialout"), std::string::npos) << denied.output;
  EXPECT_NE(denied.output.find("70-bnthvxdl.rules"), std::string::npos) << denied.output;

  // A port whose lock another program holds: the lock's own reason.
  start();
  // O_NOCTTY keeps the pty from becoming the test's controlling terminal, and O_NONBLOCK keeps the
  // open from waiting for a carrier. The flock belongs to this open descriptor, so it must stay
  // open until the CLI has run.
  const int holder = ::open(instrument->slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const CliRun held = runCli(port() + " --timeout 5");
  ::close(holder);
  EXPECT_EQ(held.status, 1) << held.output;
  EXPECT_NE(held.output.find("couldn't obtain lock on serial port: EAGAIN (Resource temporarily unavailable)"),
            std::string::npos)
      << held.output;
  EXPECT_NE(held.output.find("ModemManager"), std::string::npos) << held.output;
}

#if BX_WITH_UDEV
TEST_F(Cli, WithoutAnInstrumentItSaysWhatItWaitsFor) {
  // The USB ids are meant to match no attached device, so the run can only wait. Its output is
  // compared whole further down.
  CliRun run = runCli("--vendor-id f0f0 --product-id 0e0e --timeout 1");
  EXPECT_EQ(run.status, 3) << run.output;
  // Where the host has no system log, the run says so first.
  if (const size_t note = run.output.find("bnthvxdl-cli: no system log here"); note == 0) {
    // Erases up to and including the first line break, so the comparison below is the same on
    // hosts with and without a system log.
    run.output.erase(0, run.output.find('\n') + 1);
  }
  EXPECT_EQ(run.output,
            "bnthvxdl-cli: waiting for an instrument (USB f0f0:0e0e)...\nbnthvxdl-cli: timed out: nothing moved for 1 s "
            "while waiting for an instrument\n");
}
#endif

TEST_F(Cli, WithoutASystemLogItSaysSoOnceAndPointsToVerbose) {
  if (test::fileExists("/dev/log")) GTEST_SKIP() << "this host has a system log";
  const CliRun quiet = runCli("--port /dev/no-such-node --timeout 5");
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the output begins with this text. The same idiom is used in later tests.
  EXPECT_EQ(quiet.output.rfind("bnthvxdl-cli: no system log here (/dev/log is missing): log lines are not kept; "
                               "--verbose shows them on standard error\n",
                               0),
            0u)
      << quiet.output;
  // The note's words first appear at index 14, right after "bnthvxdl-cli: ". A search from 20
  // skips them and can find only a second note.
  EXPECT_EQ(quiet.output.find("no system log", 20), std::string::npos) << quiet.output;
  const CliRun verbose = runCli("--port /dev/no-such-node --timeout 5 --verbose");
  EXPECT_EQ(verbose.output.find("no system log"), std::string::npos) << verbose.output;
}

TEST_F(Cli, ASignalMidDownloadLeavesNoStagingFileAndExitsWithItsStatus) {
  // The shell's convention gives the statuses: 128 + 15 = 143 for SIGTERM and 128 + 2 = 130 for
  // SIGINT.
  for (const auto& [signalNumber, status, name] :
       {std::tuple{SIGTERM, 143, "SIGTERM"}, std::tuple{SIGINT, 130, "SIGINT"}}) {
    sim::Config config = test::testInstrumentConfig();
    // Slow enough that the first clip is still coming in when the signal is sent.
    config.bytesPerSecond = 200000;
    start(config);
    const std::string root = downloads.path() + "/Bnthvxdl";
    // The second pass uses the same download folder, so what the first one left must go, or the
    // wait below could end on an old file.
    std::filesystem::remove_all(root);
    RunningCli cli(port() + " --range 5 --download-voice 0 --download-voice 1 --timeout 60",
                   downloads.file("cli.out"));
    ASSERT_TRUE(cli.started());
    // Mid-download: the clip is coming in, or its WAV is being staged.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Either file proves that a download is under way. Both have to be checked, as the clip's data
    // moves from the first into the second when the WAV is written.
    while (!test::fileExists(root + "/tempVoiceData.bin") && stagingFiles(root + "/voice").empty() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(test::fileExists(root + "/tempVoiceData.bin") || !stagingFiles(root + "/voice").empty())
        << cli.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cli.signal(signalNumber);
    EXPECT_EQ(cli.wait(), status) << name << "\n" << cli.output();
    EXPECT_NE(cli.output().find(std::string("bnthvxdl-cli: ") + name + ": stopped"), std::string::npos)
        << cli.output();
    EXPECT_TRUE(stagingFiles(root + "/voice").empty()) << name;
    EXPECT_TRUE(stagingFiles(root + "/log").empty()) << name;
    // What was saved is whole: every WAV is as long as its header says.
    for (const auto& entry : std::filesystem::directory_iterator(root + "/voice")) {
      const std::string wav = test::readFile(entry.path());
      ASSERT_GE(wav.size(), 44u);
      // Bytes 4 to 7 of a WAV hold, lowest byte first, the file's length without its first 8
      // bytes: a header of 44 bytes and 1000 bytes of data make 1044, stored as 1036. Going
      // through uint8_t keeps a byte above 127 from turning negative, and the top byte is widened
      // to 32 bits unsigned so that its shift cannot overflow an int.
      const uint32_t riffSize = static_cast<uint8_t>(wav[4]) | static_cast<uint8_t>(wav[5]) << 8 |
                                static_cast<uint8_t>(wav[6]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(wav[7])) << 24;
      EXPECT_EQ(riffSize + 8, wav.size()) << entry.path();
    }
  }
}

TEST_F(Cli, ShowDivePrintsASavedDiveAndTheClipsRecordedDuringIt) {
  const std::string root = downloads.path() + "/Bnthvxdl";
  std::filesystem::create_directories(root + "/log");
  std::filesystem::create_directories(root + "/voice");
  const std::string csv = root + "/log/" + test::kWorkedExampleFileName;
  test::writeFile(csv, test::kWorkedExampleCsv);
  // The worked example dives from 05:30 for 45 minutes: one clip during it, one after.
  test::writeFile(root + "/voice/2023-05-15_05-42_2_voice.wav", "RIFF");
  // The dive lasts from 05:30 to 06:15, so the clip of 05:42 belongs to it and this one of 07:00
  // does not.
  test::writeFile(root + "/voice/2023-05-15_07-00_1_voice.wav", "RIFF");

  const CliRun run = runCli("--downloads " + downloads.path() + " --show-dive " + csv);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("date: 2023-05-15\nentry time: 05:30\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\ntime,depth,temperature,warning\n0:00,0.00,25.3,\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("2023-05-15_05-42_2_voice.wav"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("2023-05-15_07-00_1_voice.wav"), std::string::npos) << run.output;

  // A file the reader does not take: its error, and 1.
  const std::string bad = downloads.file("edited.csv");
  test::writeFile(bad, "not a dive\n");
  const CliRun badRun = runCli("--show-dive " + bad);
  EXPECT_EQ(badRun.status, 1);
  // The message must give the path and the line at which reading stopped.
  EXPECT_EQ(badRun.output.rfind("bnthvxdl-cli: " + bad + ": line 1", 0), 0u) << badRun.output;
  EXPECT_EQ(runCli("--show-dive " + downloads.file("missing.csv")).status, 1);
}

TEST_F(Cli, SavedFilesOptionsTakeNoInstrument) {
  // None of these files exists, yet the status is 2 and not 1: the combination of options is
  // refused before a file is opened. The last two show that --trip is refused unless --simulate
  // goes with it.
  for (const char* arguments : {"--show-dive a.csv --simulate", "--export-uddf a.uddf --port /dev/null",
                                "--show-dive a.csv --export-uddf a.uddf", "--list-saved --simulate",
                                "--list-saved --export-uddf a.uddf", "--export-uddf a.uddf --list-only --download-log 0",
                                "--trip", "--trip --port /dev/null"}) {
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.status, 2) << arguments << "\n" << run.output;
  }
}

TEST_F(Cli, DownloadsFromTheTripThenAnExportThatValidates) {
  // The built-in simulator's trip: downloads first, then the export with no instrument.
  const CliRun download = runCli("--simulate --trip --downloads " + downloads.path() +
                                 " --download-log 0 --download-log 1 --download-voice 0 --timeout 60");
  ASSERT_EQ(download.status, 0) << download.output;
  // Rows count from 0, so the fortieth dive is row 39.
  EXPECT_NE(download.output.find("log[39]: "), std::string::npos) << "the trip has 40 dives\n" << download.output;
  const std::string uddf = downloads.file("logbook.uddf");
  // This second run has neither a port nor --simulate, so the export must come entirely from the
  // files the first run saved.
  const CliRun exported = runCli("--downloads " + downloads.path() + " --export-uddf " + uddf);
  ASSERT_EQ(exported.status, 0) << exported.output;
  EXPECT_EQ(exported.output.rfind("exported: 2 dives, 1 clips (", 0), 0u) << exported.output;
  EXPECT_EQ(test::uddfSchemaErrors(BX_UDDF_SCHEMA, uddf), "");

  // A CSV that cannot be read is named and skipped; the rest goes in.
  test::writeFile(downloads.path() + "/Bnthvxdl/log/2026-12-01_10-00_30_profile.csv", "edited\n");
  const CliRun skipped = runCli("--downloads " + downloads.path() + " --export-uddf " + uddf);
  EXPECT_EQ(skipped.status, 0) << skipped.output;
  EXPECT_NE(skipped.output.find("skipped: 2026-12-01_10-00_30_profile.csv: "), std::string::npos) << skipped.output;
  EXPECT_NE(skipped.output.find("exported: 2 dives"), std::string::npos) << skipped.output;
}

TEST_F(Cli, AnExportFollowsATripDownloadInTheSameRunAndNamesTheInstrument) {
  const std::string uddf = downloads.file("trip.uddf");
  // The folder is empty, so "new" covers all 40 dives of the trip. The export has to wait for the
  // last of them, or the count below would be lower.
  const CliRun run = runCli("--simulate --trip --downloads " + downloads.path() + " --download-log new --export-uddf " +
                            uddf + " --timeout 60");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("exported: 40 dives"), std::string::npos) << run.output;
  ASSERT_EQ(test::uddfSchemaErrors(BX_UDDF_SCHEMA, uddf), "");
  // The trip breathes air and nitrox 32 on alternate dives.
  const struct {
    // Each path is an XPath query and its result is compared as text. A comparison with a missing
    // element is false in XPath, so not(begin > end) also counts dives without tank pressures, and
    // 0 proves that both are present. Two mixes on alternate dives make about 20 each; the check
    // for more than 15 leaves some room.
    std::string path, value;
  } fields[] = {
      {"count(//dive)", "40"},
      {"count(/uddf/gasdefinitions/mix)", "2"},
      {"string(//mix[@id='mix_o2_32']/o2)", "0.32"},
      {"count(//dive[tankdata/link/@ref='mix_o2_32']) + count(//dive[tankdata/link/@ref='mix_o2_21'])", "40"},
      {"count(//dive[tankdata/link/@ref='mix_o2_32']) > 15", "true"},
      {"count(//dive[not(tankdata/tankpressurebegin > tankdata/tankpressureend)])", "0"},
      {"count(//waypoint[not(tankpressure)])", "0"},
      {"count(//dive[samples/waypoint[last()]/cns and samples/waypoint[last()]/otu])", "40"},
      {"count(//equipment/divecomputer)", "1"},
      {"string(//divecomputer/model)", "BX340"},
      {"count(//dive[informationbeforedive/link/@ref=//divecomputer/@id])", "40"},
  };
  for (const auto& f : fields) EXPECT_EQ(test::uddfXPath(uddf, f.path), f.value) << f.path;
  EXPECT_NE(test::uddfXPath(uddf, "string(//divecomputer/serialnumber)"), "");
  // Only the first word of the note is checked, so the version text after it is free to change.
  EXPECT_EQ(test::uddfXPath(uddf, "substring-before(string(//divecomputer/notes/para), ' ')"), "firmware");

  // The saved logbook, newest first, with the same fields and totals.
  const CliRun listed = runCli("--downloads " + downloads.path() + " --list-saved");
  ASSERT_EQ(listed.status, 0) << listed.output;
  EXPECT_EQ(listed.output.rfind("dives: 40, hours under water: ", 0), 0u) << listed.output;
  size_t dives = 0;
  // Stamps are compared as text, which gives the order in time because every field is padded and
  // the year comes first. "9999" sorts after any real stamp, so the first dive passes.
  std::string previous = "9999";
  // The leading line break and the space after "dive" keep the opening "dives: 40" line out of the
  // count.
  for (size_t at = listed.output.find("\ndive "); at != std::string::npos; at = listed.output.find("\ndive ", at + 1)) {
    // The search text is 6 characters long, so the stamp begins at at + 6. Equal stamps are
    // allowed, since two dives may share a minute.
    const std::string stamp = listed.output.substr(at + 6, 16);  // "2026-12-01 10:00"
    EXPECT_LE(stamp, previous);
    previous = stamp;
    ++dives;
  }
  EXPECT_EQ(dives, 40u);
}

TEST_F(Cli, AnExportWithNothingToExportExitsOneAndWritesNothing) {
  const std::string uddf = downloads.file("logbook.uddf");
  // Nothing was downloaded before, so there is no dive to write. The error starts with the target
  // path, and the target itself must not be created, not even as an empty file.
  const CliRun run = runCli("--downloads " + downloads.path() + " --export-uddf " + uddf);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(run.output.rfind("bnthvxdl-cli: " + uddf + ": ", 0), 0u) << run.output;
  EXPECT_FALSE(test::fileExists(uddf));
}

}  // namespace
}  // namespace bx
