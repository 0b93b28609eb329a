#include "app/staging_sweep.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <sys/file.h>

#include <filesystem>
#include <string>

#include "platform/atomic_file.h"
#include "platform/unique_fd.h"
#include "session/data_paths.h"
#include "support/test_env.h"

namespace bx {
namespace {

namespace fs = std::filesystem;

void writeOld(const std::string& path) {
  test::writeFile(path, "half a file");
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(2));
}

TEST(StagingSweep, RemovesOnlyOurStaleStagingNames) {
  test::TempDir downloads;
  DataPaths paths;
  paths.voiceFolder = downloads.file("voice");
  paths.logFolder = downloads.file("log");
  fs::create_directories(paths.voiceFolder);
  fs::create_directories(paths.logFolder);
  const struct {
    std::string folder, name;
    bool removed;
  } cases[] = {
      {"voice", ".2026-12-01_10-00_3_voice.wav.AbC123", true},
      {"log", ".2023-05-15_05-30_45_profile.csv.x1Y2z3", true},
      {"log", ".xxxx-xx-xx_xx-xx_45_profile.csv.Q9q9Q9", true},  // the placeholders of an invalid date
      {"voice", ".2023-05-15_05-30_45_profile.csv.x1Y2z3", false},  // a dive name in the voice folder
      {"voice", ".holiday.wav.AbC123", false},                      // not a name our downloads write
      {"voice", ".2026-12-01_10-00_3_voice.wav.AbC12", false},      // five characters, not mkostemp's six
      {"voice", ".2026-12-01_10-00_3_voice.wav.AbC1_3", false},
      {"voice", "2026-12-01_10-00_3_voice.wav", false},  // a saved clip
      {"voice", ".2026-12-01_10-00_3_voice.wav", false},
      {"log", "tempVoiceData.bin", false},
      {".", ".logbook.uddf.Kx81zQ", true},  // an export killed before its rename
      {".", ".other.uddf.Kx81zQ", false},    // an export the user sent elsewhere by name
      {".", ".logbook.uddf.export", true},   // the export's own staging file, killed with -9
      {".", ".other.uddf.export", false},
      {"voice", ".logbook.uddf.Kx81zQ", false},
  };
  for (const auto& c : cases) writeOld(downloads.file(c.folder + "/" + c.name));
  writeOld(downloads.file("tempVoiceData.bin"));
  // A staging file just written, and one whose writer still holds it.
  test::writeFile(downloads.file("voice/.2026-12-02_10-00_3_voice.wav.Fresh1"), "being written");
  const std::string locked = downloads.file("voice/.2026-12-03_10-00_3_voice.wav.Lock99");
  writeOld(locked);
  UniqueFd writer(::open(locked.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(writer.get(), LOCK_EX), 0);

  const std::string exporting = downloads.file(".logbook.uddf.Live42");
  writeOld(exporting);
  UniqueFd exporter(::open(exporting.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(exporter.get(), LOCK_EX), 0);

  {
    // Off the caller's thread, as the window runs it once it is shown.
    const BackgroundStagingSweep sweep(paths);
    while (!sweep.done()) std::this_thread::yield();
    EXPECT_EQ(sweep.removed(), 5);
  }
  for (const auto& c : cases) {
    EXPECT_EQ(test::fileExists(downloads.file(c.folder + "/" + c.name)), !c.removed) << c.folder << "/" << c.name;
  }
  EXPECT_TRUE(test::fileExists(downloads.file("tempVoiceData.bin")));
  EXPECT_TRUE(test::fileExists(downloads.file("voice/.2026-12-02_10-00_3_voice.wav.Fresh1")));
  EXPECT_TRUE(test::fileExists(locked));
  EXPECT_TRUE(test::fileExists(exporting));
}

TEST(StagingSweep, AnOpenAtomicFileIsNotStaleAndALeftOneIs) {
  test::TempDir folder;
  AtomicFile file;
  std::string error;
  ASSERT_TRUE(file.open(folder.file("2026-12-01_10-00_3_voice.wav"), error)) << error;
  ASSERT_TRUE(file.write("RIFF"));
  const auto isOurs = [](const std::string&) { return true; };
  // Age 0: only the lock keeps the file of a live writer.
  EXPECT_EQ(SweepStaleStagingFilesIn(folder.path(), isOurs, 0), 0);
  // The writer is gone (as after a kill): its lock went with it.
  std::string staging;
  for (const auto& entry : fs::directory_iterator(folder.path())) staging = entry.path();
  ASSERT_FALSE(staging.empty());
  const std::string copy = staging + "-copy";
  fs::copy_file(staging, copy);
  file.discard();
  fs::rename(copy, staging);
  EXPECT_EQ(SweepStaleStagingFilesIn(folder.path(), isOurs, 0), 1);
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(StagingSweep, AFileJustWrittenIsOfAgeZeroAndNotFromTheFuture) {
  // A file's time may be more precise than time() (as it is for a file
  // looked at since its last change, as a copy looks at the file it makes),
  // and so a second ahead of it in the moment after a second ends: fresh
  // files are swept from just before the end of a second to just after it.
  test::TempDir folder;
  std::string staging;
  {
    AtomicFile file;
    std::string error;
    ASSERT_TRUE(file.open(folder.file("2026-12-01_10-00_3_voice.wav"), error)) << error;
    for (const auto& entry : fs::directory_iterator(folder.path())) staging = entry.path();
    file.discard();
  }
  ASSERT_FALSE(staging.empty());
  const auto isOurs = [](const std::string&) { return true; };
  const auto now = std::chrono::system_clock::now();
  const auto secondEnds = std::chrono::ceil<std::chrono::seconds>(now);
  std::this_thread::sleep_until(secondEnds - std::chrono::milliseconds(5));
  int kept = 0;
  while (std::chrono::system_clock::now() < secondEnds + std::chrono::milliseconds(20)) {
    {
      std::ofstream out(staging);
      (void)fs::last_write_time(staging);
      out << "RIFF";
    }
    if (SweepStaleStagingFilesIn(folder.path(), isOurs, 0) != 1) ++kept;
    fs::remove(staging);
  }
  EXPECT_EQ(kept, 0);
}

}  // namespace
}  // namespace bx
