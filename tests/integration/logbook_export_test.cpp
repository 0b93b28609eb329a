// The logbook export over real files: dive CSVs written by the CSV writer,
// WAV names as the voice download makes them, and the result checked by a
// validating parser against the UDDF 3.2.0 schema.
#include "logbook/logbook_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "logbook/csv_writer.h"
#include "logbook/dive_log_text.h"
#include "logbook/export_staging.h"
#include "logbook/instrument_store.h"
#include "sim/content.h"
#include "support/test_env.h"
#include "support/uddf_schema.h"
#include "support/worked_example.h"

namespace bx {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kExportTime = 1781000000;  // a fixed instant, so documents compare

// xmllint's verdict on the file: "" when it validates, else its messages.
std::string schemaErrors(const std::string& file) { return test::uddfSchemaErrors(BX_UDDF_SCHEMA, file); }

// The quoted values that follow each `lead` in the text.
std::vector<std::string> valuesAfter(const std::string& text, const std::string& lead, char close = '"') {
  std::vector<std::string> values;
  for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
    const size_t from = at + lead.size();
    values.push_back(text.substr(from, text.find(close, from) - from));
  }
  return values;
}

// The schema types a link as IDREF, but xmllint's schema check does not
// look the reference up: every link must name an id of the document.
std::vector<std::string> danglingLinks(const std::string& text) {
  const auto idList = valuesAfter(text, " id=\"");
  const std::set<std::string> ids(idList.begin(), idList.end());
  std::vector<std::string> dangling;
  for (const auto& ref : valuesAfter(text, "<link ref=\"")) {
    if (!ids.count(ref)) dangling.push_back(ref);
  }
  return dangling;
}

std::string withoutGenerator(std::string text) {
  const size_t start = text.find("<generator>");
  const size_t end = text.find("</generator>");
  if (start != std::string::npos && end != std::string::npos) text.erase(start, end - start);
  return text;
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class LogbookExport : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(logs());
    fs::create_directories(voice());
  }

  std::string logs() const { return dir_.file("logs"); }
  std::string voice() const { return dir_.file("voice"); }
  std::string output() const { return dir_.file("logbook.uddf"); }

  std::string saveDive(const DiveLogBlock& block) {
    const std::string name = DiveLogCsvFileName(block);
    EXPECT_TRUE(DiveLogCsvSave(&block, logs() + "/" + name));
    return name;
  }
  void saveClip(const std::string& name) { test::writeFile(voice() + "/" + name, "RIFF....WAVE"); }

  LogbookExportReport exportNow(InstrumentIdentity instrument = {}) {
    return ExportLogbook({logs(), voice(), output(), std::move(instrument), kExportTime});
  }

  test::TempDir dir_;
};

TEST_F(LogbookExport, worked_example_validates_with_its_waypoints_and_clips) {
  saveDive(test::workedExampleBlock());
  saveClip("2023-05-15_05-42_2_voice.wav");  // during the dive (05:30 to 06:15)
  saveClip("2023-05-15_07-00_1_voice.wav");  // after it
  const auto report = exportNow();
  ASSERT_TRUE(report.ok()) << report.error;
  EXPECT_EQ(report.divesWritten, 1);
  EXPECT_EQ(report.clipsWritten, 2);
  EXPECT_EQ(report.clipsOnDives, 1);
  EXPECT_TRUE(report.skipped.empty());

  EXPECT_EQ(schemaErrors(output()), "");
  const auto text = test::readFile(output());
  // Every field of the file that UDDF carries, in SI units, where an importer looks for it.
  const struct {
    const char *path, *value;
  } fields[] = {
      {"count(//dive)", "1"},
      {"string(//dive/informationbeforedive/surfacepressure)", "101376"},
      {"count(//dive/samples/waypoint)", "2"},
      {"string(//waypoint[1]/depth)", "0"},
      {"string(//waypoint[1]/temperature)", "298.45"},
      {"string(//waypoint[1]/tankpressure)", "20000000"},   // 200 bar
      {"string(//waypoint[2]/tankpressure)", "19800000"},
      {"string(//waypoint[2]/alarm)", "ascent"},           // SLOW
      {"string(//waypoint[2]/cns)", "0.03"},               // after the dive
      {"string(//waypoint[2]/otu)", "5"},
      {"count(//waypoint[1]/cns)", "0"},
      {"string(//dive/tankdata/link/@ref)", "mix_o2_21"},
      {"string(//dive/tankdata/tankpressurebegin)", "20000000"},
      {"string(//dive/tankdata/tankpressureend)", "19800000"},
      {"string(/uddf/gasdefinitions/mix[@id='mix_o2_21']/o2)", "0.21"},
      {"string(/uddf/gasdefinitions/mix[@id='mix_o2_21']/n2)", "0.79"},
      {"string(//informationafterdive/greatestdepth)", "18.34"},
      {"string(//informationafterdive/averagedepth)", "10.21"},
      {"string(//informationafterdive/lowesttemperature)", "271.15"},
      {"string(//informationafterdive/diveduration)", "2700"},
      {"string(//informationafterdive/notes/para[1])", "warning: SLOW,DECO_DEPTH"},
      {"string(//informationafterdive/notes/para[2])", "information: BATTERY_LOW"},
      {"string(//informationafterdive/notes/para[3])", "record warnings: DALM at 20 s"},
  };
  for (const auto& f : fields) EXPECT_EQ(test::uddfXPath(output(), f.path), f.value) << f.path;
  EXPECT_NE(text.find("<datetime>2023-05-15T05:30:00</datetime>"), std::string::npos);
  EXPECT_NE(text.find("<objectname>voice/2023-05-15_05-42_2_voice.wav</objectname>"), std::string::npos);
  // The clip during the dive is linked from it; the one after is listed only.
  EXPECT_EQ(count(text, "<link ref=\"clip_2023-05-15_05-42_2_voice\"/>"), 1u);
  EXPECT_TRUE(danglingLinks(text).empty());
  EXPECT_EQ(count(text, "<audio id=\"clip_2023-05-15_07-00_1_voice\">"), 1u);
  EXPECT_EQ(count(text, "clip_2023-05-15_07-00_1_voice"), 1u);
}

TEST_F(LogbookExport, one_dive_alone_takes_only_the_clips_recorded_during_it) {
  const std::string name = saveDive(test::workedExampleBlock());
  sim::Dive other;
  other.date = {2023, 5, 16};
  const auto block = sim::encodeDiveBlock(other);
  saveDive(DiveLogBlock(block.begin(), block.end()));
  saveClip("2023-05-15_05-42_2_voice.wav");  // during the worked example (05:30 to 06:15)
  saveClip("2023-05-15_07-00_1_voice.wav");  // after it

  const auto report = ExportDive({logs(), voice(), output(), {}, kExportTime}, name);
  ASSERT_TRUE(report.ok()) << report.error;
  EXPECT_EQ(report.divesWritten, 1);
  EXPECT_EQ(report.clipsWritten, 1);
  EXPECT_EQ(report.clipsOnDives, 1);
  EXPECT_EQ(schemaErrors(output()), "");
  const auto text = test::readFile(output());
  EXPECT_EQ(count(text, "<dive id="), 1u);
  EXPECT_EQ(count(text, "clip_2023-05-15_07-00_1_voice"), 0u);

  // A file that is gone or cannot be read is the export's failure, with no file.
  fs::remove(output());
  EXPECT_FALSE(ExportDive({logs(), voice(), output(), {}, kExportTime}, "2023-05-15_09-00_1_profile.csv").ok());
  test::writeFile(logs() + "/" + name, "not a dive\n");
  const auto bad = ExportDive({logs(), voice(), output(), {}, kExportTime}, name);
  EXPECT_NE(bad.error.find(name), std::string::npos) << bad.error;
  EXPECT_FALSE(fs::exists(output()));
}

TEST_F(LogbookExport, trip_of_many_dives_groups_days_in_time_order_with_stable_ids) {
  // Three days of diving, two or three dives a day, one entering at 23:40 JST.
  std::set<std::string> days;
  std::vector<DiveCsv> written;
  const struct {
    int day, utcHour, minute, diveMinutes;
  } plan[] = {{10, 0, 30, 45},  {10, 3, 0, 50},  {10, 14, 40, 38},  // 14:40 UTC: 23:40 JST, out past midnight
              {11, 23, 10, 40}, {12, 1, 0, 55},  {12, 4, 30, 30},  {12, 6, 45, 35}};
  for (const auto& p : plan) {
    sim::Dive d;
    d.date = {2024, 8, p.day};
    d.entryHour = p.utcHour, d.entryMinute = p.minute, d.diveTimeMinutes = p.diveMinutes;
    const auto sim = sim::encodeDiveBlock(d);
    const DiveLogBlock block(sim.begin(), sim.end());
    const auto name = saveDive(block);
    const auto read = ReadDiveCsvFile(logs() + "/" + name);
    ASSERT_TRUE(read.ok()) << read.error;
    written.push_back(read.dive);
    days.insert(name.substr(0, 10));
    // A clip ten minutes into each dive, named as the voice download names it.
    const auto at = WallClockFromMinutes(*WallClockMinutes(*read.dive.entry) + 10);
    char clip[64];
    std::snprintf(clip, sizeof clip, "%04d-%02d-%02d_%02d-%02d_1_voice.wav", at.year, at.month, at.day, at.hour,
                  at.minute);
    saveClip(clip);
  }
  saveClip("2024-08-11_12-00_3_voice.wav");  // on the rest day
  // The night dive: 23:40 JST on the 10th to 00:18 on the 11th; a clip past midnight belongs to it.
  saveClip("2024-08-11_00-05_1_voice.wav");

  const auto report = exportNow();
  ASSERT_TRUE(report.ok()) << report.error;
  EXPECT_EQ(report.divesWritten, 7);
  EXPECT_EQ(report.clipsWritten, 9);
  EXPECT_EQ(report.clipsOnDives, 8);
  EXPECT_EQ(schemaErrors(output()), "");

  const auto text = test::readFile(output());
  EXPECT_EQ(count(text, "<repetitiongroup "), days.size());
  EXPECT_EQ(count(text, "<link ref=\"clip_"), 8u);
  EXPECT_TRUE(danglingLinks(text).empty());
  // The first datetime after each informationbeforedive is the dive's entry.
  std::vector<std::string> entries;
  for (size_t at = text.find("<informationbeforedive>"); at != std::string::npos;
       at = text.find("<informationbeforedive>", at + 1)) {
    const size_t from = text.find("<datetime>", at) + 10;
    entries.push_back(text.substr(from, text.find('<', from) - from));
  }
  ASSERT_EQ(entries.size(), 7u);
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
  EXPECT_EQ(entries[2], "2024-08-10T23:40:00");
  EXPECT_NE(text.find("<link ref=\"clip_2024-08-11_00-05_1_voice\"/>"), std::string::npos);
  EXPECT_EQ(count(text, "clip_2024-08-11_12-00_3_voice"), 1u);

  // The next export, later, names every dive and clip the same.
  ASSERT_TRUE(ExportLogbook({logs(), voice(), output(), {}, kExportTime + 86400}).ok());
  auto again = test::readFile(output());
  EXPECT_EQ(withoutGenerator(again), withoutGenerator(text));
  EXPECT_NE(again, text);
}

TEST_F(LogbookExport, a_long_logbook_keeps_its_order_its_skips_and_a_late_write_failure) {
  // Many more dives than are read ahead at once, and a document many times
  // the pieces that wait for the disk: every reader and the writer are busy.
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) {
    sim::Dive d;
    d.date = sim::Date{2024, 1, 1}.plusDays(i);
    d.entryHour = 1;
    d.diveTimeMinutes = 60;
    const auto sim = sim::encodeDiveBlock(d);
    names.push_back(saveDive(DiveLogBlock(sim.begin(), sim.end())));
  }
  const size_t damaged[] = {3, 20, 41};
  for (const size_t i : damaged) test::writeFile(logs() + "/" + names[i], "date,2024-01-01\n");

  const auto report = exportNow();
  ASSERT_TRUE(report.ok()) << report.error;
  EXPECT_EQ(report.divesWritten, 57);
  ASSERT_EQ(report.skipped.size(), 3u);
  std::vector<std::string> expectedIds;
  for (size_t i = 0, k = 0; i < names.size(); ++i) {
    if (k < std::size(damaged) && damaged[k] == i) {
      EXPECT_EQ(report.skipped[k++].name, names[i]);
    } else {
      expectedIds.push_back(UddfDiveId(names[i]));
    }
  }
  const auto text = test::readFile(output());
  EXPECT_EQ(valuesAfter(text, "<dive id=\""), expectedIds);
  EXPECT_EQ(schemaErrors(output()), "");

  // The disk fills up halfway through the next export: it fails, says so,
  // and the earlier document stays as it was.
  testing_hooks::failExportWritesAfterBytes(static_cast<long long>(text.size() / 2));
  const auto full = exportNow();
  testing_hooks::failExportWritesAfterBytes(-1);
  EXPECT_EQ(full.error, "cannot write " + output() + ": write: ENOSPC (No space left on device)");
  EXPECT_EQ(full.divesWritten, 0);
  EXPECT_EQ(test::readFile(output()), text);
  EXPECT_FALSE(fs::exists(ExportStagingPath(output())));
}

TEST_F(LogbookExport, unreadable_csvs_are_skipped_and_named) {
  saveDive(test::workedExampleBlock());
  test::writeFile(logs() + "/2023-05-16_08-00_40_profile.csv", "date,2023-05-16\nentry time,08:00\nsampling\n");
  auto noDate = test::workedExampleBlock();
  noDate[kMonthOffset] = 0x13;
  const auto placeholder = saveDive(noDate);
  test::writeFile(logs() + "/notes.csv", "not ours");  // not our naming: not looked at
  fs::create_directory(logs() + "/2023-05-17_08-00_40_profile.csv");

  const auto report = exportNow();
  ASSERT_TRUE(report.ok()) << report.error;
  EXPECT_EQ(report.divesWritten, 1);
  ASSERT_EQ(report.skipped.size(), 3u);
  EXPECT_EQ(report.skipped[0].name, "2023-05-16_08-00_40_profile.csv");
  EXPECT_EQ(report.skipped[0].reason, "line 3: expected \"exit time,\", found \"sampling\"");
  EXPECT_EQ(report.skipped[1].name, "2023-05-17_08-00_40_profile.csv");
  EXPECT_EQ(report.skipped[1].reason, "cannot open: not a regular file (a directory)");
  EXPECT_EQ(report.skipped[2].name, placeholder);
  EXPECT_EQ(report.skipped[2].reason, "no entry date and time (the instrument's date was not valid)");
  EXPECT_EQ(schemaErrors(output()), "");
}

TEST_F(LogbookExport, the_instrument_is_the_owners_dive_computer_and_is_remembered) {
  saveDive(test::workedExampleBlock());
  ASSERT_TRUE(exportNow({"BX340", "0123<&>\x01", "V1.18"}).ok());
  EXPECT_EQ(schemaErrors(output()), "");
  auto text = test::readFile(output());
  EXPECT_NE(text.find("<serialnumber>0123&lt;&amp;&gt;\xEF\xBF\xBD</serialnumber>"), std::string::npos);
  const std::string computer = "/uddf/diver/owner/equipment/divecomputer";
  EXPECT_EQ(test::uddfXPath(output(), "count(" + computer + ")"), "1");
  EXPECT_EQ(test::uddfXPath(output(), "string(" + computer + "/model)"), "BX340");
  EXPECT_EQ(test::uddfXPath(output(), "string(" + computer + "/notes/para)"), "firmware V1.18");
  EXPECT_EQ(test::uddfXPath(output(), "string(//dive/informationbeforedive/link[1]/@ref)"),
            test::uddfXPath(output(), "string(" + computer + "/@id)"));
  EXPECT_TRUE(danglingLinks(text).empty());

  // No instrument attached now: the earlier export still tells it.
  ASSERT_TRUE(exportNow().ok());
  EXPECT_EQ(test::readFile(output()), text);
  const auto identity = InstrumentIdentityFromUddf(output());
  EXPECT_EQ(identity.model, "BX340");
  EXPECT_EQ(identity.serialNumber, "0123<&>\xEF\xBF\xBD");
}

TEST_F(LogbookExport, two_instruments_in_one_folder_stay_two_dive_computers) {
  // What the controller does as each instrument identifies and its dives are saved.
  InstrumentStore store;
  ASSERT_TRUE(store.identified(dir_.path(), {"BX340", "A100", "V1.17"}));
  const std::string first = saveDive(test::workedExampleBlock());
  ASSERT_TRUE(store.diveSaved(logs() + "/" + first));
  // Device text cannot add a line or a field to the store.
  ASSERT_TRUE(store.identified(dir_.path(), {"BX340", "B2\t00\nx", "V1.18"}));
  auto later = test::workedExampleBlock();
  later[kDayOffset] = 0x16;
  const std::string second = saveDive(later);
  ASSERT_TRUE(store.diveSaved(logs() + "/" + second));
  // The same instrument again, with new firmware: still one entry.
  ASSERT_TRUE(store.identified(dir_.path(), {"BX340", "A100", "V1.18"}));

  const auto memory = ReadInstrumentMemory(dir_.path());
  ASSERT_EQ(memory.instruments.size(), 2u);
  EXPECT_EQ(memory.instruments[0].firmware, "V1.18");
  EXPECT_EQ(memory.instruments[1].serialNumber, "B2?00?x");

  // No instrument attached: the store names both, each dive its own.
  ASSERT_TRUE(exportNow().ok());
  EXPECT_EQ(schemaErrors(output()), "");
  EXPECT_EQ(test::uddfXPath(output(), "count(//equipment/divecomputer)"), "2");
  const auto linkOf = [this](const std::string& name) {
    return test::uddfXPath(output(), "string(//dive[@id='" + UddfDiveId(name) + "']/informationbeforedive/link[1]/@ref)");
  };
  const auto serialOf = [this](const std::string& id) {
    return test::uddfXPath(output(), "string(//divecomputer[@id='" + id + "']/serialnumber)");
  };
  EXPECT_EQ(serialOf(linkOf(first)), "A100");
  EXPECT_EQ(serialOf(linkOf(second)), "B2?00?x");
  EXPECT_TRUE(danglingLinks(test::readFile(output())).empty());
}

TEST_F(LogbookExport, a_second_export_into_the_same_path_is_refused_and_a_cancel_leaves_the_earlier_file) {
  // Enough dives that the readers run ahead and wait when the export stops.
  for (int month = 0x01; month <= 0x03; ++month) {
    for (int day = 0x10; day <= 0x19; ++day) {
      auto block = test::workedExampleBlock();
      block[kMonthOffset] = static_cast<uint8_t>(month);
      block[kDayOffset] = static_cast<uint8_t>(day);
      saveDive(block);
    }
  }
  ASSERT_TRUE(exportNow().ok());
  const auto before = test::readFile(output());
  LogbookExportReport second;
  const auto cancelled = ExportLogbook({logs(), voice(), output(), {}, kExportTime + 60}, [&](int done, int total) {
    EXPECT_EQ(done, 1);
    EXPECT_EQ(total, 30);
    second = exportNow();
    return false;
  });
  EXPECT_TRUE(second.busy);
  EXPECT_EQ(second.error, kExportBusyError);
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_FALSE(cancelled.ok());
  EXPECT_EQ(test::readFile(output()), before);
  EXPECT_FALSE(fs::exists(ExportStagingPath(output())));
  // Once the first is over, the next one runs.
  EXPECT_TRUE(exportNow().ok());
}

TEST_F(LogbookExport, failures_say_why_and_leave_the_earlier_file) {
  auto nothing = exportNow();
  EXPECT_EQ(nothing.error, "nothing to export: no readable dive and no saved clip");
  EXPECT_FALSE(test::fileExists(output()));

  // Only clips: still a logbook of media.
  saveClip("2023-05-15_05-42_2_voice.wav");
  ASSERT_TRUE(exportNow().ok());
  EXPECT_EQ(schemaErrors(output()), "");

  saveDive(test::workedExampleBlock());
  const auto before = test::readFile(output());
  const auto missing = ExportLogbook({logs(), voice(), dir_.file("gone/logbook.uddf"), {}, kExportTime});
  EXPECT_EQ(missing.error, "cannot write " + dir_.file("gone/logbook.uddf") + ": create: ENOENT (No such file or directory)");
  testing_hooks::failExportWritesAfterBytes(100);
  const auto full = exportNow();
  testing_hooks::failExportWritesAfterBytes(-1);
  EXPECT_EQ(full.error, "cannot write " + output() + ": write: ENOSPC (No space left on device)");
  EXPECT_EQ(test::readFile(output()), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 3);  // logs, voice, uddf
}

TEST_F(LogbookExport, show_dive_prints_summary_minutes_and_clips) {
  auto block = test::workedExampleBlock();
  const auto name = saveDive(block);
  saveClip("2023-05-15_05-42_2_voice.wav");
  const auto shown = ShowDive(logs() + "/" + name, voice());
  ASSERT_TRUE(shown.ok()) << shown.error;
  EXPECT_EQ(shown.text,
            "date: 2023-05-15\nentry time: 05:30\nexit time: 06:15\n"
            "dive time: 45 min\nmax depth: 18.34 m\nave depth: 10.21 m\ntemperature: -2.0 C\n"
            "pressure on entry: 1013.76 hPa\nsampling: 20 s\n"
            "warning: SLOW,DECO_DEPTH\ninformation: BATTERY_LOW\nprofile size: 2\n\n"
            "profile (one line per minute)\ntime,depth,temperature,warning\n"
            "0:00,0.00,25.3,\n\n"
            "clips (offset from entry)\n12:00,2023/05/15 05:42 2min,2023-05-15_05-42_2_voice.wav\n");
  EXPECT_EQ(ShowDive(logs() + "/missing_profile.csv").error,
            logs() + "/missing_profile.csv: cannot open: ENOENT (No such file or directory)");

  // A longer dive: one line per minute, each the last record at or before it.
  sim::Dive d;
  d.date = {2024, 8, 10};
  d.diveTimeMinutes = 3;
  d.sampling = 25;
  const auto sim = sim::encodeDiveBlock(d);
  const auto longName = saveDive(DiveLogBlock(sim.begin(), sim.end()));
  const auto longer = ShowDive(logs() + "/" + longName);
  ASSERT_TRUE(longer.ok()) << longer.error;
  const auto read = ReadDiveCsvFile(logs() + "/" + longName).dive;
  ASSERT_EQ(read.profile.size(), 8u);  // 0, 25, ..., 175 s
  std::string depthAt150;
  AppendFixed(depthAt150, static_cast<float>(read.profile[6].depthCm) / 100.0f, 2);
  EXPECT_NE(longer.text.find("\n2:00," + depthAt150 + ","), std::string::npos) << longer.text;
  // No clip during it: no heading over nothing.
  EXPECT_EQ(ShowDive(logs() + "/" + longName, voice()).text.find("clips ("), std::string::npos);
  EXPECT_EQ(longer.text.find("\n3:00,"), std::string::npos);
  EXPECT_EQ(longer.text.find("clips"), std::string::npos);
}

TEST(LogbookExportNames, only_the_download_naming_is_a_dive_csv) {
  for (const char* name : {"2023-05-15_05-30_45_profile.csv", "xxxx-xx-xx_xx-xx_0_profile.csv",
                           "2023-05-15_05-30_65535_profile.csv"}) {
    EXPECT_TRUE(IsDiveCsvName(name)) << name;
  }
  for (const char* name : {"_profile.csv", "2023-05-15_05-30__profile.csv", "2023-05-15_05-30_45_profile.csv~",
                           "2023-05-15_05-30_45_profile (1).csv", "2023-5-15_05-30_45_profile.csv",
                           "2023-05-15_05:30_45_profile.csv", "2023-05-15_05-30_123456_profile.csv",
                           "xxxx-05-15_05-30_45_profile.csv", ".2023-05-15_05-30_45_profile.csv.Ab12Cd", "notes.csv"}) {
    EXPECT_FALSE(IsDiveCsvName(name)) << name;
  }
}

}  // namespace
}  // namespace bx
