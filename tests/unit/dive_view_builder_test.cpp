/*
 * Checks how list rows, saved files and a parsed dive are joined into what the app shows. Rows are
 * turned into file names that must equal those the downloads write, and ListClips uses such names
 * to match voice rows with files in a folder. DiveViewOf then converts a dive to display units and
 * places the clips on its time line. DiveOfClip assigns a clip to a dive by time span alone, which
 * also works for dives known only from their list row.
 */
#include "app/dive_view_builder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "logbook/dive_log_text.h"
#include "support/test_env.h"
#include "support/worked_example.h"
#include "voice/voice_index_entry.h"

namespace bx {
namespace {

constexpr VoiceRing kRing{2, 1959};

TEST(SavedFileNames, rows_name_the_files_the_downloads_write) {
  // The row and the name come from the same fields: the names must be the
  // downloads' own.
  for (const char* entry : {"230501_101500-3E0-410", "240229_235959-7A0-005"}) {
    const auto row = voiseIndex2List(entry, kRing);
    ASSERT_TRUE(row);
    // A missing name becomes "?" and shows up as a plain mismatch instead of an exception.
    EXPECT_EQ("V/" + SavedFileNameOfRow(TableId::Voice, *row).value_or("?"), GetVoiceWaveFilename("V", entry, kRing));
  }
  const auto block = test::workedExampleBlock();
  EXPECT_EQ(SavedFileNameOfRow(TableId::Log, DiveLogRowText(block)), DiveLogCsvFileName(block));
  // Placeholders are allowed for the log table, because the CSV writer really creates such files.
  // The voice table refuses them below.
  EXPECT_EQ(SavedFileNameOfRow(TableId::Log, "xxxx/xx/xx xx:xx 42min"), "xxxx-xx-xx_xx-xx_42_profile.csv");

  // Instrument text that is no date never becomes a name.
  for (const char* row : {"2023/?5/01 1?:?0 2min", "2023/05/01 10:15 min", "2023/05/01 10:15 7", "../../../x 10:15 7min",
                          "2023/05/01 10:15 7min ", "2023/05/01 10:15 -7min", "xxxx/xx/xx xx:xx 2min", ""}) {
    EXPECT_EQ(SavedFileNameOfRow(TableId::Voice, row), std::nullopt) << row;
  }
  // Text after the unit must not be carried into a path.
  EXPECT_EQ(SavedFileNameOfRow(TableId::Log, "2023/05/01 10:15 7min/.."), std::nullopt);
}

// Rows come first in their own order, then the files that no row names, with voiceRow -1 and a
// label rebuilt from the file name. So the clip of 14 May comes last although it is the oldest.
// "bad row" yields no entry.
TEST(ListedClips, rows_first_then_saved_clips_no_row_shows) {
  test::TempDir voice;
  for (const char* name : {"2023-05-15_05-42_2_voice.wav", "2023-05-14_09-00_1_voice.wav"}) {
    // Four bytes are enough, as the listing goes by the file name here.
    std::ofstream(voice.file(name)) << "RIFF";
  }
  const auto clips = ListClips({"2023/05/15 05:42 2min", "2023/05/15 05:50 1min", "bad row"}, voice.path());
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(clips[0].voiceRow, 0);
  EXPECT_TRUE(clips[0].saved);
  EXPECT_EQ(clips[0].clip.path, voice.file("2023-05-15_05-42_2_voice.wav"));
  EXPECT_EQ(clips[1].voiceRow, 1);
  EXPECT_FALSE(clips[1].saved);
  EXPECT_EQ(clips[2].voiceRow, -1);
  EXPECT_TRUE(clips[2].saved);
  EXPECT_EQ(clips[2].label, "2023/05/14 09:00 1min");
}

// Builds rows with values that follow from their index: row i has time 20 * i s, depth 10 * i cm
// and temperature 250 - i tenths. Only row 2 carries flags.
DiveCsv diveWithProfile(int records) {
  DiveCsv dive;
  dive.entry = WallClockTime{2023, 5, 15, 5, 30};
  dive.exitTime = DiveTimeOfDay{6, 15};
  dive.maxDepthCm = 1834;
  dive.aveDepthCm = 1021;
  dive.diveTimeMinutes = 45;
  dive.warning = dive_warning::kSlow;
  for (int i = 0; i < records; ++i) {
    dive.profile.push_back({i * 20, i * 10, 250 - i, 0, 0, 0, 21, static_cast<uint8_t>(i == 2 ? 0x21 : 0)});
  }
  dive.profileSize = records;
  return dive;
}

// The entry is 05:30 and the exit 06:15, both part of the dive. The clip at 06:15 is kept at 45 *
// 60 s, and the one at 06:16 is dropped. The lowest temperature is that of row 3: 247 tenths,
// shown as 24.7.
TEST(DiveViewOf, values_in_units_clips_at_their_offset) {
  const DiveCsv dive = diveWithProfile(4);
  std::vector<ListedClip> clips(3);
  clips[0] = {*ParseSavedClipName("2023-05-15_05-42_2_voice.wav"), true, 4, "2023/05/15 05:42 2min"};
  clips[0].clip.path = "/v/2023-05-15_05-42_2_voice.wav";
  clips[1] = {*ParseSavedClipName("2023-05-15_06-15_1_voice.wav"), false, 5, "2023/05/15 06:15 1min"};
  // Has a path but is marked as not saved; saved() must follow the mark.
  clips[1].clip.path = "/v/2023-05-15_06-15_1_voice.wav";
  clips[2] = {*ParseSavedClipName("2023-05-15_06-16_1_voice.wav"), true, 6, "after the exit"};

  const DiveViewModel view = DiveViewOf(dive, "2023/05/15 05:30 45min", 3, clips);
  EXPECT_TRUE(view.saved);
  EXPECT_EQ(view.logRow, 3);
  EXPECT_DOUBLE_EQ(view.summary.maxDepthM, 18.34);
  EXPECT_DOUBLE_EQ(view.summary.averageDepthM, 10.21);
  EXPECT_EQ(view.summary.diveTimeMinutes, 45);
  EXPECT_EQ(view.summary.lowestTemperatureC, 24.7);
  EXPECT_EQ(view.summary.warning, dive_warning::kSlow);
  ASSERT_EQ(view.points.size(), 4u);
  EXPECT_DOUBLE_EQ(view.points[2].seconds, 40);
  EXPECT_DOUBLE_EQ(view.points[2].depthM, 0.2);
  EXPECT_DOUBLE_EQ(view.points[2].temperatureC, 24.8);
  EXPECT_EQ(view.points[2].warning, 0x21);

  ASSERT_EQ(view.clips.size(), 2u);
  EXPECT_EQ(view.clips[0].offsetSeconds, 12 * 60);
  EXPECT_EQ(view.clips[0].wavPath, "/v/2023-05-15_05-42_2_voice.wav");
  EXPECT_EQ(view.clips[0].voiceRow, 4);
  EXPECT_EQ(view.clips[1].offsetSeconds, 45 * 60);
  EXPECT_FALSE(view.clips[1].saved());  // not saved: the marker offers the download
  EXPECT_EQ(view.clips[1].voiceRow, 5);
}

TEST(DiveViewOf, rows_past_the_blocks_room_and_an_empty_profile) {
  EXPECT_EQ(DiveViewOf(diveWithProfile(512), "", 0, {}).points.size(), size_t(kDiveViewMaxPoints));
  const DiveViewModel empty = DiveViewOf(diveWithProfile(0), "", 0, {});
  EXPECT_TRUE(empty.points.empty());
  // No value rather than 0, which would look like a measured temperature.
  EXPECT_FALSE(empty.summary.lowestTemperatureC);
}

// Spans count in minutes across midnight: 23:30 plus 42 is 00:12 on the next day. The exit minute
// still belongs to the dive, 00:13 no longer does.
TEST(DiveOfClip, list_rows_give_spans_for_dives_not_saved) {
  const auto span = DiveSpanOfRow("2023/05/15 23:30 42min");
  ASSERT_TRUE(span);
  EXPECT_EQ(span->exit - span->entry, 42);
  EXPECT_FALSE(DiveSpanOfRow("xxxx/xx/xx xx:xx 42min"));
  // The empty span in front has to be skipped yet counted, so that the result stays an index into
  // this list.
  const std::vector<std::optional<DiveSpan>> spans{std::nullopt, DiveSpanOfRow("2023/05/15 05:30 45min"), span};
  EXPECT_EQ(DiveOfClip(*ParseSavedClipName("2023-05-16_00-12_1_voice.wav"), spans), 2);  // past midnight
  EXPECT_EQ(DiveOfClip(*ParseSavedClipName("2023-05-15_06-15_1_voice.wav"), spans), 1);
  EXPECT_EQ(DiveOfClip(*ParseSavedClipName("2023-05-16_00-13_1_voice.wav"), spans), -1);
}

}  // namespace
}  // namespace bx
