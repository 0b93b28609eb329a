/*
 * Checks how the link gets from plug-in to a known instrument through the "#kind", "#detail" and
 * "#gser" exchanges, and what the window shows when a reply is refused, the line hangs up or the
 * instrument is pulled. Tests that watch the phase itself call load, plugIn and then tick; those
 * that need a finished link start from connect. Ticks drive the engine while replies arrive on
 * their own time, so state is read after a wait with eventually or tickUntil. Variations come from
 * the simulator's configuration, changed before the harness starts or swapped in before a
 * reconnect.
 */
#include <gtest/gtest.h>

#include "support/link_harness.h"

namespace bx {
namespace {

using test::LinkHarness;
using test::testInstrumentConfig;

// Hands the change a fresh copy of the standard configuration, so a test names only what differs
// and no setting leaks into the next one.
sim::Config withConfig(const std::function<void(sim::Config&)>& change) {
  sim::Config config = testInstrumentConfig();
  change(config);
  return config;
}

TEST(Identification, TakesFiveTicksAndLeadsIntoTheIndexLoad) {
  LinkHarness h;
  h.load();
  EXPECT_EQ(h.window.label_serial_number().text(), "SN.");
  EXPECT_FALSE(h.window.button_reconnect().isEnabled());
  ASSERT_TRUE(h.plugIn());

  // State reached after each tick, index for index with the commands below. Sending and moving on
  // alternate: tick 0 sends "#kind" and its reply gives TRY_CONNECT_KIND_OK, tick 1 sends nothing
  // and only steps to TRY_CONNECT_TX_DETAIL, tick 2 sends "#detail", and so on until the "#gser"
  // reply opens the index load.
  const SerialPortStatus expected[] = {TRY_CONNECT_KIND_OK, TRY_CONNECT_TX_DETAIL, TRY_CONNECT_DETAIL_OK,
                                       TRY_CONNECT_TX_GSER, TX_VOICE_INDEX};
  // Each entry is the whole command history so far, not just that tick's share, so a repeated or
  // early command fails the comparison too.
  const std::vector<std::string> sent[] = {{"#kind"}, {"#kind"}, {"#kind", "#detail"}, {"#kind", "#detail"},
                                           {"#kind", "#detail", "#gser"}};
  for (int t = 0; t < 5; ++t) {
    h.tick();
    // The reply has to arrive before the state changes; ticking again without this wait could run
    // ahead of it.
    ASSERT_TRUE(h.eventually([&] { return h.engine().status() == expected[t]; }))
        << "tick " << t << " state " << h.engine().status();
    EXPECT_EQ(h.commands(), sent[t]) << "tick " << t;
  }
  EXPECT_EQ(h.window.label_type().text(), "BX340");
  EXPECT_EQ(h.window.label_version().text(), "V1.180 JPN BX340 240301 R2");
  EXPECT_EQ(h.window.label_serial_number().text(), "SN.00123456");
  EXPECT_EQ(h.engine().voiceAckMode(), 1);
  EXPECT_TRUE(h.window.pictureBox_set_benthovox2().isHidden());
  EXPECT_TRUE(h.window.label_poweron_message().isHidden());
  EXPECT_TRUE(h.window.label_com_number().isHidden());
}

// The version is read during identification, so each one needs its own harness. "V1.175" turns the
// acknowledged transfer on and "V1.17" leaves it off, which puts the threshold between them; the
// second dot in "V1.2.0" does not stop it from counting as newer.
TEST(Identification, FirmwareBelowThresholdUsesThePlainTransfer) {
  for (const auto& [version, ack] : {std::pair{"V1.175", 1}, std::pair{"V1.17", 0}, std::pair{"V1.2.0", 1}}) {
    LinkHarness h(withConfig([&](sim::Config& c) { c.firmwareVersion = version; }));
    ASSERT_TRUE(h.connect()) << version;
    EXPECT_EQ(h.engine().voiceAckMode(), ack) << version;
  }
}

// The count includes the leading "OK". Numbered after the version, fields a b c d e are shown as d
// a c e and b is left out, whereas a six-field reply with a b c d is shown as c a b d.
TEST(Identification, SevenFieldDetailReplyShowsItsOwnFieldOrder) {
  LinkHarness h(withConfig([](sim::Config& c) { c.detailReply = "OK V1.180 a b c d e\r\n"; }));
  ASSERT_TRUE(h.connect());
  EXPECT_EQ(h.window.label_version().text(), "V1.180 d a c e");
}

// One reply the link must refuse. The change is applied to the simulator's configuration before
// plug-in, and the message is the text expected in both the message list and the power-on label.
struct Rejection {
  const char* name;
  std::function<void(sim::Config&)> change;
  std::string message;  // "" when none is shown
};

class RejectedReply : public ::testing::TestWithParam<Rejection> {};

TEST_P(RejectedReply, DisconnectsAndDisablesTheControls) {
  LinkHarness h(withConfig(GetParam().change));
  h.load();
  ASSERT_TRUE(h.plugIn());
  // Eight ticks are enough for every case: even "#gser", the last of the three commands, goes out
  // on the fifth.
  ASSERT_TRUE(h.tickUntil([&] { return h.engine().status() == SERIAL_DISCONNECTED; }, 8));
  // The condition is never true, so this simply lets the loop run for 50 ms and window updates
  // still queued behind the state change land before the labels are read.
  h.eventually([] { return false; }, 50);
  EXPECT_EQ(h.window.label_type().text(), "");
  EXPECT_EQ(h.window.label_version().text(), "");
  EXPECT_EQ(h.window.label_serial_number().text(), "SN.");
  // The port is still open: Reconnect is the way back, and the window says why.
  EXPECT_TRUE(h.window.button_reconnect().isEnabled());
  EXPECT_FALSE(h.window.label_poweron_message().isHidden());
  // A refusal that raises no message still gives its reason here, as "link_bad_reply".
  EXPECT_EQ(h.window.label_poweron_message().text(),
            GetParam().message.empty() ? "link_bad_reply" : GetParam().message);
  // The reason is told beside the lists, not in their place: the captions
  // stay and the tables are off.
  EXPECT_FALSE(h.window.label_recorded_voice().isHidden());
  EXPECT_FALSE(h.window.label_dive_log().isHidden());
  EXPECT_TRUE(h.window.pictureBox_set_benthovox2().isHidden());
  EXPECT_FALSE(h.window.button_download_voice().isEnabled());
  EXPECT_FALSE(h.window.view_voice_index().isEnabled());
  if (GetParam().message.empty()) {
    EXPECT_TRUE(h.window.messages.empty());
  } else {
    EXPECT_EQ(h.window.messages, std::vector<std::string>{GetParam().message});
  }
  // Nothing further is sent: the state waits for a reconnect.
  const size_t sent = h.commands().size();
  for (int i = 0; i < 3; ++i) h.tick();
  EXPECT_EQ(h.commands().size(), sent);
}

// A wrong "#kind" reply raises a message, and even a missing carriage return makes it wrong;
// malformed "#detail" and "#gser" replies raise none. Fields are split at every single space, so
// "OK V1.180 a  b c d e" has an empty field and counts eight, one more than the longest form
// accepted. "#gser" is held to exactly five, hence the cases on either side with four and six.
INSTANTIATE_TEST_SUITE_P(
    Replies, RejectedReply,
    ::testing::Values(
        Rejection{"other_model", [](sim::Config& c) { c.kindReply = "OK BX350CS\r\n"; }, "target_model_error"},
        Rejection{"short_kind", [](sim::Config& c) { c.kindReply = "OK BX340\r\n"; }, "target_model_error"},
        Rejection{"kind_without_cr", [](sim::Config& c) { c.kindReply = "OK BX340CS\n"; }, "target_model_error"},
        Rejection{"detail_five_fields", [](sim::Config& c) { c.detailReply = "OK V1.180 a b c\r\n"; }, ""},
        Rejection{"detail_without_ok", [](sim::Config& c) { c.detailReply = "NG V1.180 a b c d\r\n"; }, ""},
        Rejection{"detail_not_utf8", [](sim::Config& c) { c.detailReply = "OK V1.180 \xff b c d\r\n"; }, ""},
        Rejection{"detail_two_spaces_make_eight", [](sim::Config& c) { c.detailReply = "OK V1.180 a  b c d e\r\n"; },
                  ""},
        Rejection{"gser_four_fields", [](sim::Config& c) { c.gserReply = "OK 01 BX340 00123456\r\n"; }, ""},
        Rejection{"gser_six_fields", [](sim::Config& c) { c.gserReply = "OK 01 BX340 00123456 00 x\r\n"; }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the refusals above, this one comes after a full load, so the tables already hold rows.
// They must stay visible but switched off, and a later good identification must bring them back.
TEST(Identification, ARejectionAfterAReconnectKeepsTheListsShownAndOff) {
  LinkHarness h;
  ASSERT_TRUE(h.connect());
  sim::Config other = h.instrument.config();
  other.kindReply = "OK BX350CS\r\n";
  h.instrument.setConfig(other);
  // The port is still open, so the new "#kind" reply is met without plugging in again.
  h.controller->action_button_reconnect();
  ASSERT_TRUE(h.tickUntil([&] { return h.engine().status() == SERIAL_DISCONNECTED; }, 4));
  ASSERT_TRUE(h.eventually([&] { return !h.window.label_poweron_message().isHidden(); }));
  EXPECT_EQ(h.window.label_poweron_message().text(), "target_model_error");
  for (Control* shown : std::initializer_list<Control*>{
           &h.window.label_recorded_voice(), &h.window.label_dive_log(), &h.window.tableView_voice_index(),
           &h.window.tableView_log_index(), &h.window.button_download_voice(), &h.window.button_download_log()}) {
    EXPECT_FALSE(shown->isHidden());
  }
  EXPECT_TRUE(h.window.pictureBox_set_benthovox2().isHidden());
  EXPECT_FALSE(h.window.view_voice_index().isEnabled());
  EXPECT_FALSE(h.window.view_log_index().isEnabled());
  EXPECT_FALSE(h.window.button_download_voice().isEnabled());
  EXPECT_TRUE(h.window.button_reconnect().isEnabled());
  // Reconnect with the right instrument again hides the reason.
  h.instrument.setConfig(testInstrumentConfig());
  h.controller->action_button_reconnect();
  ASSERT_TRUE(h.tickUntil([&] { return h.engine().status() == CONNECTED_IDLE; }, 40));
  EXPECT_TRUE(h.window.label_poweron_message().isHidden());
  EXPECT_TRUE(h.window.view_voice_index().isEnabled());
}

TEST(Identification, TheIdentityLabelsShowNoControlOrFormatCharacter) {
  const struct {
    // The literals below are broken after an escape because a hex escape takes in every hex digit
    // that follows: the digits of the serial number would otherwise become part of it.
    const char* gser;
    // Null keeps the simulator's standard "#detail" reply.
    const char* detail;
    const char* serialLabel;
    const char* versionLabel;
  } cases[] = {
      // A right-to-left override would show the number reversed.
      {"OK 01 BX340 \xe2\x80\xae" "00123456 00\r\n", nullptr, "SN.00123456", "V1.180 JPN BX340 240301 R2"},
      {"OK 01 BX340 001\t23\xe2\x81\xa6" "456 00\r\n", nullptr, "SN.00123456", "V1.180 JPN BX340 240301 R2"},
      {"OK 01 BX340 00123456 00\r\n", "OK V1.180 \xe2\x80\xae" "JPN BX340 240301 R2\r\n", "SN.00123456",
       "V1.180 240301 JPN BX340 R2"},
  };
  for (const auto& c : cases) {
    LinkHarness h(withConfig([&](sim::Config& config) {
      config.gserReply = c.gser;
      if (c.detail) config.detailReply = c.detail;
    }));
    ASSERT_TRUE(h.connect()) << c.gser;
    EXPECT_EQ(h.window.label_serial_number().text(), c.serialLabel) << c.gser;
    EXPECT_EQ(h.window.label_version().text(), c.versionLabel) << c.gser;
  }
}

// The tab is dropped, not treated as a separator: "V1.18\tb" becomes "V1.18b" and the reply keeps
// six fields, so the six-field order applies. The joined version still counts as new enough for
// acknowledged transfer.
TEST(Identification, ControlCharactersInTheDetailReplyAreIgnored) {
  LinkHarness h(withConfig([](sim::Config& c) { c.detailReply = "OK V1.18\tb a b c d\r\n"; }));
  ASSERT_TRUE(h.connect());
  EXPECT_EQ(h.window.label_version().text(), "V1.18b c a b d");
  EXPECT_EQ(h.engine().voiceAckMode(), 1);
}

TEST(Identification, AHangUpEndsTheLoopAndLaterCommandsReportPowerOff) {
  LinkHarness h(withConfig([](sim::Config& c) { c.hangUpOn = {"#detail"}; }));
  h.load();
  ASSERT_TRUE(h.plugIn());
  ASSERT_TRUE(h.tickUntil([&] { return !h.controller->port().readThreadRunning(); }, 6));
  // Once the read loop has ended the descriptor is gone as well, which is why the reconnect below
  // has nothing to write to.
  EXPECT_EQ(h.controller->port().serialFileDescriptor(), -1);
  EXPECT_TRUE(h.logs.containsPrefix("read error! -1"));
  // The end of the loop is the instrument gone, in this phase too.
  ASSERT_TRUE(h.eventually([&] { return h.engine().status() == SERIAL_DISCONNECTED; }));
  EXPECT_FALSE(h.window.label_com_number().isHidden());
  // Off here, though a refused reply leaves it on: there the port is still open, here it is not.
  EXPECT_FALSE(h.window.button_reconnect().isEnabled());
  // The reconnect command (were it pressed) finds no port and sends nothing.
  const size_t sent = h.commands().size();
  h.controller->action_button_reconnect();
  EXPECT_EQ(h.commands().size(), sent);
  EXPECT_EQ(h.engine().status(), SERIAL_DISCONNECTED);
}

TEST(Identification, AFailedTickWriteShowsPowerOffAndStopsTheIndexLoad) {
  LinkHarness h(withConfig([](sim::Config& c) { c.hangUpOn = {"#gser"}; }));
  h.load();
  ASSERT_TRUE(h.plugIn());
  // "#gser" goes out, the instrument hangs up; later the reconnect finds nothing.
  ASSERT_TRUE(h.tickUntil([&] { return !h.controller->port().readThreadRunning(); }, 8));
  // The hang-up has already ended the session, so the engine is put by hand where its next tick
  // must write to the lost port.
  h.engine().placeAt(TX_VOICE_INDEX);
  h.engine().placeAutoIndex(true);
  h.tick();
  // The hang-up cut the identification short, and says so.
  EXPECT_EQ(h.window.messages, (std::vector<std::string>{"link_lost_identification", "Benthovox power is off"}));
  // The state has moved on to waiting although the write failed; it is the cleared auto index flag
  // that shows the load has stopped.
  EXPECT_EQ(h.engine().status(), RX_VOICE_INDEX);
  EXPECT_EQ(h.engine().autoIndexUpdate(), 0);
}

TEST(Identification, RepliesOutsideAnExchangeAreOnlyLoggedOnOneLine) {
  LinkHarness h(withConfig([](sim::Config& c) { c.kindReply = "OK BX350CS\r\n"; }));
  h.load();
  ASSERT_TRUE(h.plugIn());
  ASSERT_TRUE(h.tickUntil([&] { return h.engine().status() == SERIAL_DISCONNECTED; }, 4));
  // Written straight to the port, past the engine, so no exchange is waiting for the answer. The
  // log must show its line ending as the visible characters \r\n, which keeps the entry on one
  // line.
  h.controller->port().writeString("#kind\r\n");  // answered while disconnected
  ASSERT_TRUE(h.eventually([&] { return h.logs.contains("Reciving other commands:OK BX350CS\\r\\n"); }));
}

TEST(DriverTick, WithNoInstrumentOnlyClearsIsProcessing) {
  LinkHarness h;
  std::vector<bool> processing;
  h.load();
  for (int i = 0; i < 3; ++i) h.tick();
  EXPECT_TRUE(h.commands().empty());
  EXPECT_EQ(h.engine().status(), SERIAL_PORT_INITIAL);
  EXPECT_FALSE(h.controller->isProcessing());
  EXPECT_FALSE(h.window.pictureBox_set_benthovox2().isHidden());
  EXPECT_FALSE(h.window.label_com_number().isHidden());
}

// A single tick is enough to notice the loss, and it clears the identity labels and switches off
// Reconnect along with the downloads.
TEST(DriverTick, UnpluggingWhileIdleDisconnectsOnTheNextTick) {
  LinkHarness h;
  ASSERT_TRUE(h.connect());
  EXPECT_TRUE(h.window.button_download_voice().isEnabled());
  h.unplug();
  h.tick();
  EXPECT_EQ(h.engine().status(), SERIAL_DISCONNECTED);
  EXPECT_FALSE(h.window.label_com_number().isHidden());
  EXPECT_EQ(h.window.label_type().text(), "");
  EXPECT_EQ(h.window.label_serial_number().text(), "SN.");
  EXPECT_FALSE(h.window.button_download_voice().isEnabled());
  EXPECT_FALSE(h.window.button_download_log().isEnabled());
  EXPECT_FALSE(h.window.button_reconnect().isEnabled());
  EXPECT_FALSE(h.window.view_voice_index().isEnabled());
}

TEST(Reconnect, RestartsIdentificationOnTheOpenPort) {
  LinkHarness h;
  ASSERT_TRUE(h.connect());
  // Connecting has already sent "#kind", so the press is measured against this count.
  const int kinds = h.commandCount("#kind");
  h.controller->action_button_reconnect();
  // No tick is made between the press and this wait: the press itself sends the command.
  EXPECT_TRUE(h.eventually([&] { return h.commandCount("#kind") == kinds + 1; }));
  ASSERT_TRUE(h.tickUntil([&] { return h.atRest(); }, 20));
  EXPECT_EQ(h.commandCount("vi"), 2);  // both lists read again
}

}  // namespace
}  // namespace bx
