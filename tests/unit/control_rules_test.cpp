// The window's controls as a function of the link, the lists and the batch.
#include <gtest/gtest.h>

#include <ostream>

#include "app/control_rules.h"
#include "fake/recording_window.h"

namespace bx {
namespace {

struct ControlsCase {
  const char* name;
  LinkPhase phase;
  bool portOpen;
  bool atRest;
  int voiceRows;
  int logRows;
  int divesHeld;
  bool batchRunning;
  // Expected: reconnect, range, voice list, log list, download voice, download log, stop.
  bool reconnect, range, voiceList, logList, voice, log, stop;
  friend void PrintTo(const ControlsCase& c, std::ostream* os) { *os << c.name; }
};

class ControlsForTable : public ::testing::TestWithParam<ControlsCase> {};

TEST_P(ControlsForTable, FollowTheLinkTheListsAndTheBatch) {
  const ControlsCase& c = GetParam();
  LinkSnapshot link;
  link.phase = c.phase;
  link.portOpen = c.portOpen;
  link.atRest = c.atRest;
  link.identity = {"BX340", "V1.180 BX340 240301 JPN R2", "123"};
  const Controls got = controlsFor(link, {c.voiceRows, c.logRows, c.divesHeld, "clip 0", "dive 0"},
                                   {c.batchRunning, false, ""});
  EXPECT_EQ(got.reconnect, c.reconnect);
  const bool failed = c.phase == LinkPhase::Failed || c.phase == LinkPhase::Gone;
  // After a failure the range stays as it was left.
  EXPECT_EQ(got.searchRange, failed ? std::nullopt : std::optional<bool>(c.range));
  EXPECT_EQ(got.voiceList, c.voiceList);
  EXPECT_EQ(got.logList, c.logList);
  EXPECT_EQ(got.downloadVoice, c.voice);
  EXPECT_EQ(got.downloadLog, c.log);
  EXPECT_EQ(got.downloadAllVoice, c.voice);
  EXPECT_EQ(got.downloadAllLog, c.log);
  EXPECT_EQ(got.stopBatch, c.stop);
  EXPECT_EQ(got.batchShown, c.batchRunning);
  EXPECT_EQ(got.voiceCaption, c.voiceList ? "clip 0" : "");
  // The identity is shown from the first reply on, and cleared with the link.
  const bool identified = c.phase != LinkPhase::NoInstrument && c.phase != LinkPhase::Failed &&
                          c.phase != LinkPhase::Gone;
  EXPECT_EQ(got.model, identified ? "BX340" : "");
  EXPECT_EQ(got.serialNumber, identified ? "SN.123" : "SN.");
}

using P = LinkPhase;
INSTANTIATE_TEST_SUITE_P(
    Phases, ControlsForTable,
    ::testing::Values(
        //            name                      phase             port  rest  v  l  held batch  rc     range  vl     ll     v      l      stop
        ControlsCase{"before_any_port", P::NoInstrument, false, false, 0, 0, 0, false, false, true, false, false, false, false, false},
        ControlsCase{"port_open_not_asked", P::NoInstrument, true, false, 0, 0, 0, false, false, false, false, false, false, false, false},
        ControlsCase{"identifying", P::Identifying, true, false, 0, 0, 0, false, false, false, false, false, false, false, false},
        ControlsCase{"voice_index", P::ReadingVoiceIndex, true, false, 0, 0, 0, false, false, false, false, false, false, false, false},
        ControlsCase{"walk_shows_the_clips", P::WalkingDives, true, false, 3, 1, 5, false, false, false, true, false, false, false, false},
        ControlsCase{"closing_reply_due", P::Idle, true, false, 3, 2, 5, false, false, false, true, true, true, true, false},
        ControlsCase{"at_rest", P::Idle, true, true, 3, 2, 5, false, true, true, true, true, true, true, false},
        ControlsCase{"empty_lists_dives_held", P::Idle, true, true, 0, 0, 5, false, true, true, false, false, false, true, false},
        ControlsCase{"no_dives_held", P::Idle, true, true, 3, 0, 0, false, true, true, true, false, true, false, false},
        ControlsCase{"downloading", P::Downloading, true, false, 3, 2, 5, false, false, false, false, false, false, false, false},
        ControlsCase{"batch_between_items", P::Idle, true, true, 3, 2, 5, true, false, false, false, false, false, false, true},
        ControlsCase{"failed_port_open", P::Failed, true, false, 3, 2, 5, false, true, false, false, false, false, false, false},
        ControlsCase{"failed_port_closed", P::Failed, false, false, 3, 2, 5, false, false, false, false, false, false, false, false},
        ControlsCase{"gone", P::Gone, false, false, 3, 2, 5, false, false, false, false, false, false, false, false},
        ControlsCase{"idle_port_closed_unheard", P::Idle, false, false, 3, 2, 5, false, false, false, false, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The applier switches each control once per change; a list's caption names
// the selected row while the list is on, and a control comes into view the
// first time it is on.
TEST(ControlsApplier, ShowsOnFirstUseAndClearsCaptionsWhenOff) {
  RecordingWindow window;
  window.button_download_voice().setHidden(true);
  window.tableView_voice_index().setHidden(true);
  window.label_voice_index().setHidden(true);
  ControlsApplier applier(window);
  Controls off;
  applier.apply(off);
  EXPECT_TRUE(window.button_download_voice().isHidden());
  EXPECT_TRUE(window.button_download_all_voice().isHidden());
  EXPECT_TRUE(window.tableView_voice_index().isHidden());

  Controls on = off;
  on.downloadVoice = on.downloadAllVoice = on.voiceList = on.voiceListShown = true;
  on.voiceCaption = "clip 0";
  applier.apply(on);
  EXPECT_FALSE(window.button_download_voice().isHidden());
  EXPECT_FALSE(window.button_download_all_voice().isHidden());
  EXPECT_TRUE(window.button_download_all_voice().isEnabled());
  EXPECT_FALSE(window.tableView_voice_index().isHidden());
  EXPECT_EQ(window.label_voice_index().text(), "clip 0");

  applier.apply(off);
  EXPECT_FALSE(window.button_download_voice().isHidden());  // stays in view
  EXPECT_FALSE(window.button_download_voice().isEnabled());
  EXPECT_EQ(window.label_voice_index().text(), "");
  // A row selected while the list is off (a batch's item) keeps its caption.
  window.label_voice_index().setText("clip 2");
  applier.apply(off);
  EXPECT_EQ(window.label_voice_index().text(), "clip 2");
}

}  // namespace
}  // namespace bx
