// The voice list from the instrument's "vi" reply: sizes, minutes, the
// empty blocks, the wrapped ring and the search date, read through the real
// reply path from the simulator. The few reply shapes the simulator never
// sends are fed to the controller's voice index directly.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/localized.h"
#include "support/link_harness.h"
#include "voice/voice_index.h"

namespace bx {
namespace {

using test::LinkHarness;

sim::VoiceClip clip(sim::Date date, int hour, int minute, int start, int end) {
  return {date, hour, minute, 0, start, end};
}

sim::Config withClips(std::vector<sim::VoiceClip> clips, sim::VoiceRing ring = {}) {
  sim::Config config = test::testInstrumentConfig();
  config.clips = std::move(clips);
  config.ring = ring;
  return config;
}

// Downloads the row's clip to the end; the command sent and the size the
// host expected.
struct Downloaded {
  std::string command;
  int expectedSize;
};

Downloaded download(LinkHarness& h, int row) {
  h.window.view_voice_index().selectRow(row);
  const size_t before = h.commands().size();
  h.controller->action_button_download_voice();
  const ClipTransfer& clip = h.engine().clip();
  const int expected = static_cast<int>(clip.bytesExpected());
  h.eventually([&] { return clip.bytesReceived() >= expected; }, 10000);
  h.watchdogTicks(1);
  h.tickUntil([&] { return h.atRest(); }, 3);
  // The last acknowledgement of the clip before may still be on its way
  // from the receive thread when this press is made: the download's own
  // command is the first that is not one.
  const auto commands = h.commands();
  for (size_t i = before; i < commands.size(); ++i) {
    if (commands[i] != "vx") return {commands[i], expected};
  }
  return {"", expected};
}

struct ListCase {
  const char* name;
  sim::VoiceRing ring;
  std::vector<sim::VoiceClip> clips;
  std::vector<std::string> rows;
  std::vector<int> positions;      // in the reply, per row
  std::vector<std::string> sends;  // per row, the download command
  std::vector<int> blocks;         // per row, of data
  friend void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }
};

class VoiceList : public ::testing::TestWithParam<ListCase> {};

TEST_P(VoiceList, ListsLongEnoughRecordingsFromTheSearchDateInReplyOrder) {
  const ListCase& c = GetParam();
  LinkHarness h(withClips(c.clips, c.ring));
  ASSERT_TRUE(h.connect());
  EXPECT_EQ(h.engine().voiceRing().first, c.ring.first);
  EXPECT_EQ(h.engine().voiceRing().last, c.ring.last);
  EXPECT_EQ(h.engine().searchDate(), 20220101);
  EXPECT_EQ(h.window.rows(TableId::Voice), c.rows);
  EXPECT_EQ(h.controller->items_voice_index_number, c.positions);
  EXPECT_EQ(h.window.view_voice_index().selectedRow(), 0);
  EXPECT_EQ(h.window.label_voice_index().text(), c.rows[0]);
  EXPECT_FALSE(h.window.tableView_voice_index().isHidden());
  EXPECT_TRUE(h.window.button_download_voice().isEnabled());
  for (size_t row = 0; row < c.rows.size(); ++row) {
    const Downloaded d = download(h, static_cast<int>(row));
    EXPECT_EQ(d.command, c.sends[row]) << "row " << row;
    EXPECT_EQ(d.expectedSize, c.blocks[row] * 130560) << "row " << row;
  }
  EXPECT_EQ(h.outcomes.size(), c.rows.size());
  for (const auto& outcome : h.outcomes) EXPECT_TRUE(outcome.saved) << outcome.path;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, VoiceList,
    ::testing::Values(
        ListCase{"default_ring",
                 {2, 1959},
                 {
                     // 49 blocks in range, 25 of data; the minutes count all 49.
                     clip({2026, 7, 21}, 9, 41, 0x3E0, 0x410),
                     // Wrapped round 2..1959: (5 - 1952 + 1957 + 2) = 12 blocks, 11 for the minutes.
                     clip({2026, 11, 28}, 16, 5, 0x7A0, 0x005),
                     clip({2025, 1, 2}, 8, 0, 0x020, 0x026),  // 7 blocks: too short
                     clip({2025, 1, 3}, 8, 0, 0x030, 0x037),  // 8 blocks: long enough
                     clip({2021, 12, 31}, 23, 59, 0x040, 0x060),  // the day before the search date
                     clip({2022, 1, 1}, 0, 0, 0x061, 0x080),      // on the search date
                 },
                 {"2026/07/21 09:41 7min", "2026/11/28 16:05 2min", "2025/01/03 08:00 1min",
                  "2022/01/01 00:00 5min"},
                 {1, 2, 4, 6},
                 {"vh00", "vh01", "vh03", "vh05"},
                 {25, 12, 8, 32}},
        // The ring's bounds come from the reply's header.
        ListCase{"ring_from_the_header",
                 {1, 2047},
                 {
                     clip({2026, 1, 5}, 7, 3, 0x7F0, 0x010),  // 16 + 16 blocks, 31 for the minutes
                     clip({2026, 1, 6}, 7, 4, 0x001, 0x008),  // block 1 belongs to this ring
                 },
                 {"2026/01/05 07:03 5min", "2026/01/06 07:04 1min"},
                 {1, 2},
                 {"vh00", "vh01"},
                 {32, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the search date --------------------------------------------------------

const char* const kRangeItems[] = {"1 month", "3 months", "6 months", "1 year", "2 years", "3 years"};

class EnglishRangeItems {
 public:
  EnglishRangeItems() {
    setLocalizer([](const std::string& key) {
      const std::string prefix = "comboBox_index_search_range";
      if (key.rfind(prefix, 0) != 0 || key.size() != prefix.size() + 1) return std::string();
      return std::string(kRangeItems[key.back() - '0']);
    });
  }
  ~EnglishRangeItems() { setLocalizer(nullptr); }
};

struct SearchCase {
  const char* name;
  CalendarDay today;
  int item;
  int searchDate;
  sim::Date onTheDate;  // listed
  sim::Date dayBefore;  // not listed
  friend void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }
};

class SearchDate : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchDate, ARangeChangeReadsTheListAgainFromItsDate) {
  const SearchCase& c = GetParam();
  EnglishRangeItems english;
  sim::Config config = withClips({clip(c.dayBefore, 10, 0, 0x100, 0x10F), clip(c.onTheDate, 11, 0, 0x110, 0x11F)});
  LinkHarness h(config, c.today);
  ASSERT_TRUE(h.connect());
  h.window.comboBox_index_search_range().selectItem(c.item);
  h.controller->comboBoxSelectionDidChange();
  EXPECT_EQ(h.engine().searchDate(), c.searchDate);
  ASSERT_TRUE(h.tickUntil([&] { return h.atRest(); }));
  EXPECT_EQ(h.commandCount("vi"), 2);
  char row[32];
  std::snprintf(row, sizeof row, "%04d/%02d/%02d 11:00 3min", c.onTheDate.year, c.onTheDate.month, c.onTheDate.day);
  EXPECT_EQ(h.window.rows(TableId::Voice), std::vector<std::string>{row});
  EXPECT_EQ(h.controller->items_voice_index_number, std::vector<int>{2});
}

INSTANTIATE_TEST_SUITE_P(
    Dates, SearchDate,
    ::testing::Values(
        // 31 February still orders between 28 February and 1 March.
        SearchCase{"one_month_from_31_march", {2026, 3, 31}, 0, 20260231, {2026, 3, 1}, {2026, 2, 28}},
        SearchCase{"three_months_borrow_a_year", {2026, 3, 15}, 1, 20251215, {2025, 12, 15}, {2025, 12, 14}},
        SearchCase{"years_never_before_2022", {2022, 6, 10}, 3, 20220101, {2022, 1, 1}, {2021, 12, 31}},
        SearchCase{"two_years", {2026, 12, 18}, 4, 20241218, {2024, 12, 18}, {2024, 12, 17}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- replies the simulator does not send --------------------------------------

// The controller's own voice index sees the same state; this one takes a
// reply as the receive loop would hand it over.
class FedReplies : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(h.connect()); }
  // As the receive loop hands a whole reply over.
  void feed(const std::string& reply) {
    h.engine().receiveSink().voiceIndex(reply);
    h.loop.drain();
  }
  LinkHarness h{withClips({clip({2026, 1, 1}, 1, 2, 0x010, 0x01F)}, {16, 1959})};
};

TEST_F(FedReplies, MalformedRepliesAndEntriesListNothing) {
  struct Case {
    const char* name;
    std::string reply;
    std::vector<std::string> rows;
    const char* logLine;
  };
  const Case cases[] = {
      // A count of 0 keeps the ring learnt before (the minutes of this
      // wrapped entry would be 4 with the header's 2..7A7); the elements
      // still count.
      {"count_zero", "0000(002-7A7),260101_010200-7A0-014,\r\n", {"2026/01/01 01:02 2min"},
       "g_number_of_index=0:g_voice_data_block:16->1959"},
      {"header_and_one_element", "0001(010-7A7),260101_010200-010-01F\r\n", {}, nullptr},
      {"three_pieces", "0001(010-7A7),260101_1002000010-01F,\r\n", {},
       "GetVoiceDataSize:260101_1002000010-01F->260101,1002000010,01F"},
      {"five_pieces", "0001(010-7A7),260101_100200-010-01F-1,\r\n", {}, nullptr},
      {"short_entry", "0001(010-7A7),260101_1002-010-01F,\r\n", {}, "obj_1.length=19"},
      // Declared sizes are bounded by what an entry can name: a ring past
      // three hexadecimal digits or out of order is refused (the ring learnt
      // before stays), and so is an entry outside the ring.
      {"ring_past_three_digits", "0001(000-FFFFFF),260101_010200-010-01F,\r\n", {"2026/01/01 01:02 3min"},
       "voice index ring 0->16777215 refused: g_voice_data_block:16->1959"},
      {"ring_out_of_order", "0001(7A7-010),260101_010200-010-01F,\r\n", {"2026/01/01 01:02 3min"},
       "voice index ring 1959->16 refused: g_voice_data_block:16->1959"},
      {"entry_outside_the_ring", "0001(010-7A7),260101_010200-7B0-7BF,\r\n", {},
       "voice index entry beyond the voice memory refused: 260101_010200-7B0-7BF"},
  };
  for (const Case& c : cases) {
    h.logs.clear();
    feed(c.reply);
    EXPECT_EQ(h.window.rows(TableId::Voice), c.rows) << c.name;
    if (c.logLine) {
      EXPECT_TRUE(h.logs.contains(c.logLine)) << c.name;
    }
    EXPECT_EQ(h.engine().voiceRing().first, 16) << c.name;
    EXPECT_EQ(h.engine().voiceRing().last, 1959) << c.name;
    // The button follows the list: a clip to download is a listed one.
    EXPECT_EQ(h.window.button_download_voice().isEnabled(), !c.rows.empty()) << c.name;
  }
}

TEST_F(FedReplies, AHeaderWithoutRingDropsTheIndexButTheLoadGoesOn) {
  h.engine().placeAutoIndex(true);
  h.engine().placeAt(RX_VOICE_INDEX);
  feed("0001,260101_010200-010-01F,\r\n");
  EXPECT_TRUE(h.logs.contains("cmd < 3..."));
  EXPECT_EQ(h.engine().voiceIndexElements(), nullptr);
  EXPECT_FALSE(h.logs.contains("g_voice_index.count < 2"));  // no rebuild
  EXPECT_EQ(h.engine().status(), TX_LOG_HISTORY);
}

TEST_F(FedReplies, AReplyThatIsNotUtf8LeavesListAndStateAlone) {
  const auto rows = h.window.rows(TableId::Voice);
  ASSERT_EQ(rows.size(), 1u);
  h.engine().placeAutoIndex(true);
  h.engine().placeAt(RX_VOICE_INDEX);
  feed("0001(010-7A7),260101_0102\xff-010-01F,\r\n");
  EXPECT_TRUE(h.logs.contains("voice_rx_buffer is nil."));
  EXPECT_TRUE(h.logs.contains("g_voice_index is nil"));
  EXPECT_EQ(h.engine().voiceIndexElements(), nullptr);
  EXPECT_EQ(h.window.rows(TableId::Voice), rows);
  EXPECT_EQ(h.engine().status(), RX_VOICE_INDEX);
}

// The instrument's text becomes part of the WAV path only as digits.
TEST_F(FedReplies, AnEntryWhoseWavNameCannotBeFormedRestartsTheLink) {
  feed("0001(010-7A7),260101_../000-010-01F,\r\n");
  ASSERT_EQ(h.window.rows(TableId::Voice), std::vector<std::string>{"2026/01/01 ..:/0 3min"});
  h.window.view_voice_index().selectRow(0);
  h.controller->action_button_download_voice();
  EXPECT_TRUE(h.logs.contains("g_saveWaveFilename nil!"));
  EXPECT_EQ(h.engine().clip().active(), 0);
  ASSERT_EQ(h.outcomes.size(), 1u);
  EXPECT_FALSE(h.outcomes[0].saved);
  // Reconnect: identification starts again, and no clip is asked for.
  EXPECT_TRUE(h.eventually([&] { return h.commandCount("#kind") == 2; }));
  ASSERT_TRUE(h.tickUntil([&] { return h.atRest(); }));
  for (const auto& c : h.commands()) EXPECT_NE(c.rfind("vh", 0), 0u) << c;
}

}  // namespace
}  // namespace bx

namespace bx {
namespace {

// A ring can hold one recording per block: a full one is listed whole, past
// the 4096 bytes an index reply once was cut at.
TEST(VoiceIndexSize, EveryClipOfAFullRingIsListed) {
  std::vector<sim::VoiceClip> clips;
  // Eight blocks each (the shortest listed clip), clear of the empty blocks.
  for (int i = 0; i < 124; ++i) clips.push_back(clip({2026, 12, 1}, i / 60, i % 60, 2 + 8 * i, 9 + 8 * i));
  for (int i = 0; i < 116; ++i) clips.push_back(clip({2026, 12, 2}, i / 60, i % 60, 1024 + 8 * i, 1031 + 8 * i));
  LinkHarness h(withClips(clips));
  ASSERT_TRUE(h.connect());
  EXPECT_EQ(h.window.rows(TableId::Voice).size(), clips.size());
  EXPECT_FALSE(h.logs.containsPrefix("voice index longer than"));
}

}  // namespace
}  // namespace bx
