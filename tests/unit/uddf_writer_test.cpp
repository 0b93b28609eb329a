/*
 * Exercises the UDDF export from single text and number helpers up to whole documents. Most
 * document tests parse the worked example CSV, alter that dive, and run it through a sink callback
 * that gathers the pieces into one string to be searched for exact fragments. A logbook holds
 * pointers to its dives, so each test keeps the dives alive, and in place, until writing is over.
 * The sink's return value steers the writer: true asks for more, false ends the export.
 */
#include "logbook/uddf_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "logbook/scaled_number.h"
#include "support/worked_example.h"

namespace bx {
namespace {

// Returns by value, so each test can edit its own dive. The check is an EXPECT because an ASSERT
// returns from the function without a value and does not compile here.
DiveCsv exampleDive() {
  auto read = ReadDiveCsvText(test::kWorkedExampleCsv);
  EXPECT_TRUE(read.ok()) << read.error;
  return read.dive;
}

// Copies each piece as it arrives, since a string_view does not own its bytes. A failed write
// fails the test but still returns the text gathered so far.
std::string document(const UddfLogbook& book) {
  std::string text;
  EXPECT_TRUE(WriteUddf(book, [&text](std::string_view piece) {
    text += piece;
    return true;
  }));
  return text;
}

// A malformed sequence costs one U+FFFD per byte, so the three bytes of a surrogate give three,
// while the well-formed but forbidden U+FFFF gives one. After a broken lead byte reading resumes
// at the next byte, which is why "(" survives. Direction and zero-width characters vanish without
// a replacement. Some literals are split because a hex escape would swallow a following digit or
// letter such as "b".
TEST(UddfText, markup_and_bytes_that_xml_cannot_hold_are_escaped) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
      {"SN\r\n\t1", "SN\r\n\t1"},
      {std::string("x\x1b[0m\x7f", 6), "x\xEF\xBF\xBD[0m\xEF\xBF\xBD"},
      {"a\xC2\x85" "b", "a\xEF\xBF\xBD" "b"},                          // C1 NEL
      {"gnp.\xE2\x80\xAEwav", "gnp.wav"},                             // right-to-left override
      {"SN\xE2\x81\xA6" "1\xE2\x80\x8B" "2", "SN12"},                // isolate, zero-width space
      {std::string("\0", 1), "\xEF\xBF\xBD"},
      {"\xE6\xB0\xB4\xE4\xB8\xAD", "\xE6\xB0\xB4\xE4\xB8\xAD"},      // Japanese text stays
      {"\xC3\x28", "\xEF\xBF\xBD("},                                  // broken sequence
      {"\xE6\xB0", "\xEF\xBF\xBD\xEF\xBF\xBD"},                       // cut at the end
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                       // overlong "/"
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},       // surrogate
      {"\xEF\xBF\xBF", "\xEF\xBF\xBD"},                                   // U+FFFF, one character
  };
  for (const auto& c : cases) {
    std::string out;
    AppendXmlEscaped(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

TEST(UddfText, numbers_are_exact_decimals) {
  const struct {
    int64_t units;
    int decimals;
    const char *fixed, *shortest;
  } cases[] = {{0, 2, "0.00", "0"},       {150, 2, "1.50", "1.5"},   {29845, 2, "298.45", "298.45"},
               {-5, 1, "-0.5", "-0.5"},    {101376, 0, "101376", "101376"}, {65535, 2, "655.35", "655.35"},
               {-32768, 1, "-3276.8", "-3276.8"}, {200, 2, "2.00", "2"},  {1005, 2, "10.05", "10.05"},
               {5, 2, "0.05", "0.05"},    {-7, 3, "-0.007", "-0.007"},     {10, 2, "0.10", "0.1"},
               {INT64_MIN, 0, "-9223372036854775808", "-9223372036854775808"},
               {INT64_MAX, 2, "92233720368547758.07", "92233720368547758.07"}};
  for (const auto& c : cases) {
    std::string fixed, shortest;
    AppendScaledFixed(fixed, c.units, c.decimals);
    AppendScaledShortest(shortest, c.units, c.decimals);
    EXPECT_EQ(fixed, c.fixed);
    EXPECT_EQ(shortest, c.shortest);
  }
}

// A dive id drops the whole "_profile.csv", a clip id only ".wav". The prefix matters because an
// XML id may not begin with a digit; blanks and colons become underscores.
TEST(UddfText, ids_come_from_the_file_names) {
  EXPECT_EQ(UddfDiveId("2023-05-15_05-30_45_profile.csv"), "dive_2023-05-15_05-30_45");
  EXPECT_EQ(UddfClipId("2023-05-15_05-42_2_voice.wav"), "clip_2023-05-15_05-42_2_voice");
  EXPECT_EQ(UddfDiveId("a b:c_profile.csv"), "dive_a_b_c");
}

TEST(UddfDocument, dive_values_land_in_their_elements) {
  const auto dive = exampleDive();
  UddfLogbook book;
  book.exportTimeUtc = 1700000000;  // 2023-11-14 22:13:20 UTC
  // The angle brackets show two treatments of one serial number: underscores in the id, entities
  // in the element text.
  const InstrumentIdentity instrument{"BX340", "00<12>", "V1.18"};
  book.instruments = {instrument};
  book.clips = {{"clip_a", "voice/a.wav", "2023/05/15 05:42 2min"}};
  book.dives = {{"dive_x", &dive, {"clip_a"}, UddfDiveComputerId(instrument)}};
  const auto text = document(book);
  // Adjacent literals join into one fragment, so order and line breaks are checked within a
  // fragment but not between fragments. Temperatures are in kelvin: 298.45 is 25.3 degrees
  // Celsius.
  for (const char* part : {
           "<generator>\n<name>Bnthvxdl</name>\n<type>converter</type>\n<version>" BX_VERSION
           "</version>\n<datetime>2023-11-14T22:13:20Z</datetime>\n</generator>",
           "<divecomputer id=\"divecomputer_00_12_\">\n<name>BX340</name>\n<model>BX340</model>\n"
           "<serialnumber>00&lt;12&gt;</serialnumber>\n<notes>\n<para>firmware V1.18</para>",
           "<audio id=\"clip_a\">\n<title>2023/05/15 05:42 2min</title>\n<objectname>voice/a.wav</objectname>",
           "<repetitiongroup id=\"day_2023-05-15\">\n<dive id=\"dive_x\">\n<informationbeforedive>\n"
           "<link ref=\"divecomputer_00_12_\"/>\n<link ref=\"clip_a\"/>\n<datetime>2023-05-15T05:30:00</datetime>\n"
           "<surfacepressure>101376</surfacepressure>",
           // Bar as Pa; SLOW is UDDF's ascent alarm; cns (percent, as a fraction) and otu after the dive.
           "<waypoint><depth>0</depth><divetime>0</divetime><tankpressure>20000000</tankpressure>"
           "<temperature>298.45</temperature></waypoint>\n"
           "<waypoint><alarm>ascent</alarm><cns>0.03</cns><depth>1.5</depth><divetime>20</divetime><otu>5</otu>"
           "<tankpressure>19800000</tankpressure><temperature>272.15</temperature></waypoint>\n</samples>\n"
           "<tankdata>\n<link ref=\"mix_o2_21\"/>\n<tankpressurebegin>20000000</tankpressurebegin>\n"
           "<tankpressureend>19800000</tankpressureend>\n</tankdata>",
           "<greatestdepth>18.34</greatestdepth>\n<averagedepth>10.21</averagedepth>\n"
           "<diveduration>2700</diveduration>\n<lowesttemperature>271.15</lowesttemperature>\n"
           // DALM has no alarm value: the notes say it, with the dive's own words.
           "<notes>\n<para>warning: SLOW,DECO_DEPTH</para>\n<para>information: BATTERY_LOW</para>\n"
           "<para>record warnings: DALM at 20 s</para>\n</notes>",
           "</profiledata>\n<gasdefinitions>\n<mix id=\"mix_o2_21\">\n<name>air</name>\n<o2>0.21</o2>\n"
           "<n2>0.79</n2>\n</mix>\n</gasdefinitions>\n</uddf>",
       }) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n---\n" << text;
  }
  // Nothing known of the instrument: no diver and no link to it.
  book.instruments = {};
  // The dive carries the id itself, apart from the instrument list, so both are emptied.
  book.dives[0].diveComputerId.clear();
  const auto anonymous = document(book);
  EXPECT_EQ(anonymous.find("<diver>"), std::string::npos);
  EXPECT_EQ(anonymous.find("divecomputer"), std::string::npos);
}

TEST(UddfDocument, rows_past_the_profile_area_are_not_samples) {
  auto dive = exampleDive();
  dive.profile.resize(kDiveCsvMaxRows, dive.profile[1]);
  // Taken as a reading, this would be -200 degrees Celsius, or 73.15 K, and would displace the
  // 271.15 expected below.
  dive.profile.back().temperatureTenths = -2000;  // a header byte, no measurement
  dive.profileSize = 600;
  UddfLogbook book;
  book.dives = {{"dive_x", &dive, {}, {}}};
  const auto text = document(book);
  size_t waypoints = 0;
  for (size_t at = text.find("<waypoint>"); at != std::string::npos; at = text.find("<waypoint>", at + 1)) ++waypoints;
  EXPECT_EQ(waypoints, static_cast<size_t>(kUddfMaxSamples));
  EXPECT_NE(text.find("<lowesttemperature>271.15</lowesttemperature>"), std::string::npos);
}

// The oxygen values 0, 32, 32, 50 give two switches, since the repeated 32 changes nothing. Both
// dives start on 21, hence two links to that mix, yet the document defines just three mixes: 21,
// 32 and 50.
TEST(UddfDocument, an_o2_change_is_a_switchmix_and_each_mix_is_defined_once) {
  auto nitrox = exampleDive();
  nitrox.profile.resize(4, nitrox.profile[0]);
  const int o2[] = {0, 32, 32, 50};  // no mix named by the first record: the summary's (21) is breathed first
  for (size_t i = 0; i < 4; ++i) {
    nitrox.profile[i].timeSeconds = static_cast<int32_t>(i) * 20;
    nitrox.profile[i].o2Percent = static_cast<uint8_t>(o2[i]);
  }
  nitrox.profileSize = 4;
  auto air = exampleDive();
  air.entry->day = 14;
  UddfLogbook book;
  book.dives = {{"dive_n", &nitrox, {}, {}}, {"dive_a", &air, {}, {}}};
  const auto text = document(book);
  auto count = [&text](const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<switchmix ref=\"mix_o2_32\"/>"), 1u);
  EXPECT_EQ(count("<switchmix ref=\"mix_o2_50\"/>"), 1u);
  EXPECT_EQ(count("<switchmix"), 2u);
  EXPECT_EQ(count("<link ref=\"mix_o2_21\"/>"), 2u);
  EXPECT_EQ(count("<mix id="), 3u);
  EXPECT_NE(text.find("<mix id=\"mix_o2_32\">\n<name>EAN32</name>\n<o2>0.32</o2>\n<n2>0.68</n2>"), std::string::npos);

  // Dives streamed out of day order: the day met again gets a group id of its own.
  std::string streamed;
  UddfStreamWriter writer([&streamed](std::string_view piece) {
    streamed += piece;
    return true;
  });
  ASSERT_TRUE(writer.begin(0, {}, {}));
  ASSERT_TRUE(writer.dive(book.dives[0]));
  ASSERT_TRUE(writer.dive(book.dives[1]));
  // Returns to the 15th after a dive on the 14th. XML ids must be unique, so the reopened day
  // takes the suffix _2; the closing quote in the first pattern below keeps it from matching that
  // one.
  ASSERT_TRUE(writer.dive(book.dives[0]));
  ASSERT_TRUE(writer.finish());
  EXPECT_NE(streamed.find("<repetitiongroup id=\"day_2023-05-15\">"), std::string::npos);
  EXPECT_NE(streamed.find("<repetitiongroup id=\"day_2023-05-15_2\">"), std::string::npos);
}

TEST(UddfDocument, written_in_bounded_pieces_and_stops_when_the_sink_fails) {
  auto dive = exampleDive();
  dive.profile.resize(504, dive.profile[0]);
  // Created at full size before any address is taken, because growing the vector later could move
  // the dives and leave the logbook's pointers dangling.
  std::vector<DiveCsv> dives(200, dive);
  UddfLogbook book;
  for (size_t i = 0; i < dives.size(); ++i) {
    // Days run from 1 to 28 and then repeat, so dive 28 falls on day 1 again.
    dives[i].entry->day = 1 + static_cast<int>(i % 28);
    book.dives.push_back({"dive_" + std::to_string(i), &dives[i], {}, {}});
  }
  size_t pieces = 0, largest = 0, total = 0;
  ASSERT_TRUE(WriteUddf(book, [&](std::string_view piece) {
    ++pieces;
    largest = std::max(largest, piece.size());
    total += piece.size();
    return true;
  }));
  EXPECT_GT(total, 4u * 1024 * 1024);
  EXPECT_LT(largest, 256u * 1024);
  EXPECT_GT(pieces, 20u);

  size_t calls = 0;
  // The sink accepts two pieces and refuses the third. A count of exactly 3 shows that nothing
  // more is offered after a refusal, not even closing tags.
  EXPECT_FALSE(WriteUddf(book, [&](std::string_view) { return ++calls < 3; }));
  EXPECT_EQ(calls, 3u);
}

}  // namespace
}  // namespace bx
