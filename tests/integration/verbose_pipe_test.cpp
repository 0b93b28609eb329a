// The log's mirror on standard error through the real command-line front
// end: a --verbose run whose standard error nobody reads still downloads
// and exits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "sim/instrument.h"
#include "support/link_harness.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace bx {
namespace {

TEST(VerbosePipe, ARunIntoAPipeNobodyReadsStillDownloadsAndExits) {
  sim::Instrument instrument(test::testInstrumentConfig());
  std::string error;
  ASSERT_TRUE(instrument.start(error)) << error;
  test::TempDir downloads;
  // A FIFO held open by a reader that never reads, and full from the start:
  // the CLI's first line to standard error finds no room.
  const std::string fifo = downloads.file("stderr.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(filler, 0);
  const std::string block(4096, '.');
  while (::write(filler, block.data(), block.size()) > 0) {
  }
  ::close(filler);

  const test::ProgramRun run = test::runProgram(std::string("BNTHVXDL_TODAY=2026-12-18 ") + BX_CLI_PATH +
                                                " --verbose --port " + instrument.slavePath() + " --downloads " +
                                                downloads.path() + " --range 5 --download-voice 0 2>" + fifo);
  ::close(reader);
  EXPECT_EQ(run.status, 0) << run.output;
  size_t wavs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(downloads.path() + "/Bnthvxdl/voice")) {
    wavs += entry.path().extension() == ".wav";
  }
  EXPECT_EQ(wavs, 1u) << run.output;
}

}  // namespace
}  // namespace bx
