/*
 * Checks how saved voice clips are recognised by file name and placed on the dive during which
 * they were recorded. A name is parsed into a recording time and length, a folder listing collects
 * the names that parse, and the matcher returns each clip's index in that list with its offset
 * from the entry in seconds. Name parsing and time checking are separate steps, so a clip can be
 * listed and yet belong to no dive.
 */
#include "logbook/clip_dive_match.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_env.h"

namespace bx {
namespace {

// The exit carries only a time of day, as in DiveCsv, so the matcher has to work out its date from
// the entry.
DiveCsv diveAt(int y, int mo, int d, int h, int mi, int exitH, int exitMi) {
  DiveCsv dive;
  dive.entry = WallClockTime{y, mo, d, h, mi};
  dive.exitTime = DiveTimeOfDay{exitH, exitMi};
  return dive;
}

// A name that does not parse is reported as a test failure and yields an empty clip, so the caller
// never dereferences an empty optional.
SavedClip clip(const std::string& name) {
  auto c = ParseSavedClipName(name);
  EXPECT_TRUE(c.has_value()) << name;
  return c.value_or(SavedClip{});
}

TEST(ClipNames, only_the_voice_download_pattern_is_a_clip) {
  const auto ok = ParseSavedClipName("2023-05-15_05-42_12_voice.wav");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->recorded.year, 2023);
  EXPECT_EQ(ok->recorded.minute, 42);
  EXPECT_EQ(ok->lengthMinutes, 12);
  EXPECT_TRUE(ok->recordedAt.has_value());
  EXPECT_EQ(SavedClipRowText(*ok), "2023/05/15 05:42 12min");

  // Each name breaks the pattern in its own way, among them a missing, negative or eight-digit
  // length, a year starting with 19, an upper-case extension, and text before or after the name as
  // in a partial or temporary file.
  for (const char* name : {"2023-05-15_05-42__voice.wav", "2023-05-15_05-42_2_voice.wav.part",
                           "1923-05-15_05-42_2_voice.wav", "2023-05-15_05-4x_2_voice.wav", "2023-05-15_05-42_-2_voice.wav",
                           "2023-05-15-05-42_2_voice.wav", "2023-05-15_05-42_2_voice.WAV", "x2023-05-15_05-42_2_voice.wav",
                           "2023-05-15_05-42_12345678_voice.wav", ".2023-05-15_05-42_2_voice.wav.Ab12Cd", "voice.bin", ""}) {
    EXPECT_FALSE(ParseSavedClipName(name).has_value()) << name;
  }
  // Digits that are no calendar time still name a saved clip; it just sits on no dive.
  const auto odd = ParseSavedClipName("2023-13-40_25-61_2_voice.wav");
  ASSERT_TRUE(odd.has_value());
  EXPECT_FALSE(odd->recordedAt.has_value());
  // This dive spans the whole day, yet the clip still does not match, because it has no valid
  // recording time to compare.
  EXPECT_TRUE(ClipsOfDive(diveAt(2023, 5, 15, 0, 0, 23, 59), {*odd}).empty());
}

// Both ends count: 05:30 gives offset 0 and 06:15 gives 45 minutes. An exit earlier on the clock
// than the entry means the next day, so for 23:40 to 00:32 a clip at 00:10 on 1 January is 20 + 10
// = 30 minutes in. The same clock time on 31 December is before the entry and must not match.
TEST(ClipsOnDives, a_clip_belongs_between_entry_and_exit_inclusive) {
  const struct {
    const char* name;
    DiveCsv dive;
    const char* clipName;
    int offset;  // -1: not during the dive
  } cases[] = {
      {"at_entry", diveAt(2023, 5, 15, 5, 30, 6, 15), "2023-05-15_05-30_2_voice.wav", 0},
      {"inside", diveAt(2023, 5, 15, 5, 30, 6, 15), "2023-05-15_05-42_2_voice.wav", 12 * 60},
      {"at_exit", diveAt(2023, 5, 15, 5, 30, 6, 15), "2023-05-15_06-15_2_voice.wav", 45 * 60},
      {"minute_before", diveAt(2023, 5, 15, 5, 30, 6, 15), "2023-05-15_05-29_2_voice.wav", -1},
      {"minute_after", diveAt(2023, 5, 15, 5, 30, 6, 15), "2023-05-15_06-16_2_voice.wav", -1},
      {"other_day", diveAt(2023, 5, 15, 5, 30, 6, 15), "2023-05-16_05-42_2_voice.wav", -1},
      // Past midnight: the exit is on the next day.
      {"midnight_before", diveAt(2023, 12, 31, 23, 40, 0, 32), "2023-12-31_23-59_2_voice.wav", 19 * 60},
      {"midnight_after", diveAt(2023, 12, 31, 23, 40, 0, 32), "2024-01-01_00-10_2_voice.wav", 30 * 60},
      {"midnight_same_clock_day_before", diveAt(2023, 12, 31, 23, 40, 0, 32), "2023-12-31_00-10_2_voice.wav", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = ClipsOfDive(c.dive, {clip(c.clipName)});
    if (c.offset < 0) {
      EXPECT_TRUE(found.empty());
    } else {
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].offsetSeconds, c.offset);
    }
  }
}

TEST(ClipsOnDives, a_dive_without_times_has_no_clips) {
  auto noExit = diveAt(2023, 5, 15, 5, 30, 6, 15);
  noExit.exitTime.reset();
  auto noEntry = diveAt(2023, 5, 15, 5, 30, 6, 15);
  noEntry.entry.reset();
  // This clip lies inside the dive when both times are present, so only the missing time can
  // explain the empty results.
  const std::vector<SavedClip> clips{clip("2023-05-15_05-42_2_voice.wav")};
  EXPECT_TRUE(ClipsOfDive(noExit, clips).empty());
  EXPECT_TRUE(ClipsOfDive(noEntry, clips).empty());
}

TEST(ClipsOnDives, the_voice_folder_lists_saved_clips_only) {
  test::TempDir dir;
  for (const char* name : {"2023-05-15_05-42_2_voice.wav", "2023-05-15_05-31_1_voice.wav", "notes.txt",
                           "voice.bin", ".2023-05-15_05-50_2_voice.wav.Xy12Zw"}) {
    test::writeFile(dir.file(name), "RIFF");
  }
  // A directory with a valid clip name must be left out; its time falls within the dive below, so
  // it would also upset the match count.
  std::filesystem::create_directory(dir.file("2023-05-15_05-55_2_voice.wav"));
  const auto list = ListSavedClips(dir.path());
  EXPECT_EQ(list.error, "");
  ASSERT_EQ(list.clips.size(), 2u);
  // The 05:31 clip was written second but is listed first, so the list is ordered by recording
  // time and not by creation.
  EXPECT_EQ(list.clips[0].fileName, "2023-05-15_05-31_1_voice.wav");
  EXPECT_EQ(list.clips[1].path, dir.file("2023-05-15_05-42_2_voice.wav"));

  const auto found = ClipsOfDive(diveAt(2023, 5, 15, 5, 30, 6, 15), list.clips);
  ASSERT_EQ(found.size(), 2u);
  // The match refers to its clip by position in the list passed in, so the offsets are only
  // meaningful alongside that same list.
  EXPECT_EQ(found[0].clip, 0u);
  EXPECT_EQ(found[0].offsetSeconds, 60);
  EXPECT_EQ(found[1].offsetSeconds, 12 * 60);

  // No voice folder yet: simply no clips.
  const auto none = ListSavedClips(dir.file("voice"));
  EXPECT_TRUE(none.clips.empty());
  EXPECT_EQ(none.error, "");
}

}  // namespace
}  // namespace bx
