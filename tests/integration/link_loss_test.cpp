// The link lost at every phase, in the three ways an instrument on a boat
// loses it: pulled out (the registry counts it gone and its port hangs up),
// hung up (the port closes, the registry says nothing, as with --port), and
// silent (it stops answering). Each row checks the state, the message, the
// controls and the files, and then that the user's way back (plugging in
// again, or Reconnect) identifies the instrument as the first plug-in did.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "app/view_controller.h"
#include "session/link_engine.h"
#include "support/link_harness.h"

namespace bx {
namespace {

using sim::CommandFault;
using test::LinkHarness;
using test::testInstrumentConfig;
using Action = CommandFault::Action;

enum class Phase { Identification, VoiceIndex, DiveWalk, VoiceDownload, DiveDownload, Idle };
enum class Loss { Unplug, HangUp, Silence };

struct LossCase {
  const char* name;
  Phase phase;
  Loss loss;
  std::string message;  // the one message box, "" for none
};

// The fault that holds the link in the phase (silence), or ends it there.
void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

CommandFault faultFor(Phase phase, Loss loss) {
  const Action hold = loss == Loss::HangUp ? Action::HangUp : Action::Silence;
  const Action partly = loss == Loss::HangUp ? Action::HangUpAfter : Action::StallAfter;
  switch (phase) {
    case Phase::Identification:
      return {"#detail", 1, false, hold, 0, {}};
    case Phase::VoiceIndex:
      return {"vi", 1, false, hold, 0, {}};
    case Phase::DiveWalk:
      return {"lp", 3, false, partly, 1000, {}};  // a third of the third block
    case Phase::VoiceDownload:
      return {"vh", 1, false, partly, 20000, {}};
    case Phase::DiveDownload:
      return {"lp000004", 2, false, partly, 3000, {}};  // the first was the walk's
    case Phase::Idle:
      return {"#detail", 2, false, Action::Silence, 0, {}};  // the closing reply of the load
  }
  return {};
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void writeFile(const std::string& path) { std::ofstream(path) << "kept\n"; }

class LinkLoss : public ::testing::TestWithParam<LossCase> {};

TEST_P(LinkLoss, EndsInAStateTheUserCanLeave) {
  const LossCase& c = GetParam();
  sim::Config config = testInstrumentConfig();
  config.faults.push_back(faultFor(c.phase, c.loss));
  LinkHarness h(config);
  const bool beforeRest = c.phase == Phase::Identification || c.phase == Phase::VoiceIndex || c.phase == Phase::DiveWalk;
  if (beforeRest) {
    h.load();
    ASSERT_TRUE(h.plugIn());
  } else {
    ASSERT_TRUE(h.connect());
  }
  // Files of earlier downloads stay whatever happens.
  writeFile(h.voiceFolder() + "/earlier.wav");
  writeFile(h.logFolder() + "/earlier.csv");

  // Into the phase.
  const std::string faultCommand = faultFor(c.phase, c.loss).command;
  if (c.phase == Phase::VoiceDownload) {
    h.window.view_voice_index().selectRow(0);
    h.controller->action_button_download_voice();
    ASSERT_TRUE(h.eventually([&] { return h.engine().clip().bytesReceived() > 0; }));
  } else if (c.phase == Phase::DiveDownload) {
    h.window.view_log_index().selectRow(0);
    h.controller->action_button_download_log();
  }
  if (c.phase != Phase::Idle) {
    ASSERT_TRUE(h.tickUntil([&] {
      int sent = 0;
      for (const auto& command : h.commands()) sent += command.rfind(faultCommand, 0) == 0;
      return sent >= faultFor(c.phase, c.loss).request;
    }));
  }
  h.eventually([] { return false; }, 50);  // the bytes before the fault are in

  // The loss.
  if (c.loss == Loss::Unplug) {
    h.unplug();
  } else if (c.loss == Loss::HangUp) {
    if (c.phase == Phase::Idle) h.instrument.hangUp();
    ASSERT_TRUE(h.eventually([&] { return !h.controller->port().readThreadRunning(); }));
  }
  // Long enough for every watchdog: the voice one runs at 0.1 s, the tick's
  // gives up after a few seconds without progress.
  for (int i = 0; i < LinkEngine::kReplyTimeoutTicks + 2; ++i) {
    h.watchdogTicks(9);
    h.tick();
  }

  const bool gone = c.loss != Loss::Silence;
  const bool failedLink = gone || beforeRest;
  EXPECT_EQ(h.window.messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
  EXPECT_EQ(h.engine().status(), failedLink ? SERIAL_DISCONNECTED : CONNECTED_IDLE);
  EXPECT_EQ(h.window.label_com_number().isHidden(), !gone);
  EXPECT_EQ(h.engine().clip().active(), 0);
  EXPECT_FALSE(h.controller->isTimer1Running());
  EXPECT_EQ(h.engine().logTransferMode(), kLogTransferIndex);
  EXPECT_FALSE(h.controller->closingReplyPending());
  // Controls follow the link: all off while it is gone, Reconnect on while
  // the port is open.
  EXPECT_EQ(h.window.button_reconnect().isEnabled(), !gone);
  if (failedLink) {
    EXPECT_FALSE(h.window.button_download_voice().isEnabled());
    EXPECT_FALSE(h.window.button_download_log().isEnabled());
    // The search range stays as it was left: on when the link was lost at rest.
    EXPECT_EQ(h.window.comboBox_index_search_range().isEnabled(), c.phase == Phase::Idle && gone);
  } else {
    EXPECT_TRUE(h.atRest());
    EXPECT_TRUE(h.window.button_download_voice().isEnabled());
  }
  // A download that began ends once, unsaved; nothing half-written is left
  // under a final name.
  const bool downloading = c.phase == Phase::VoiceDownload || c.phase == Phase::DiveDownload;
  ASSERT_EQ(h.outcomes.size(), downloading ? 1u : 0u);
  if (downloading) {
    EXPECT_FALSE(h.outcomes[0].saved);
  }
  EXPECT_EQ(filesIn(h.voiceFolder()), std::vector<std::string>{"earlier.wav"});
  EXPECT_EQ(filesIn(h.logFolder()), std::vector<std::string>{"earlier.csv"});
  // A front end that ends with the link (the command line) hears of it once.
  EXPECT_EQ(h.linkClosedCount, gone ? 1 : 0);

  // The way back: the instrument plugged in again, or Reconnect.
  const int kindsBefore = h.commandCount("#kind");
  if (gone) {
    std::string error;
    ASSERT_TRUE(h.instrument.start(error)) << error;
    if (c.loss == Loss::Unplug) {
      ASSERT_TRUE(h.plugIn());
    } else {
      ASSERT_EQ(h.controller->openSerialPort(h.instrument.slavePath(), 9600), "");
    }
  } else {
    h.controller->action_button_reconnect();
  }
  ASSERT_TRUE(h.tickUntil([&] { return h.atRest(); }, 40));
  EXPECT_EQ(h.commandCount("#kind"), kindsBefore + 1);
  EXPECT_EQ(h.window.label_type().text(), "BX340");
  EXPECT_TRUE(h.window.label_com_number().isHidden());
  EXPECT_TRUE(h.window.label_poweron_message().isHidden());
  EXPECT_FALSE(h.window.label_recorded_voice().isHidden());
  EXPECT_GT(h.controller->items_voice_index.size(), 0u);
  EXPECT_GT(h.controller->items_log_index.size(), 0u);
  EXPECT_TRUE(h.window.button_download_voice().isEnabled());
  EXPECT_TRUE(h.window.button_download_log().isEnabled());
  EXPECT_TRUE(h.window.comboBox_index_search_range().isEnabled());
  EXPECT_EQ(h.linkClosedCount, gone ? 1 : 0);  // opening the next port is no loss
}

INSTANTIATE_TEST_SUITE_P(
    Phases, LinkLoss,
    ::testing::Values(LossCase{"identification_unplug", Phase::Identification, Loss::Unplug, "link_lost_identification"},
                      LossCase{"identification_hang_up", Phase::Identification, Loss::HangUp, "link_lost_identification"},
                      LossCase{"identification_silence", Phase::Identification, Loss::Silence, "link_no_reply"},
                      LossCase{"voice_index_unplug", Phase::VoiceIndex, Loss::Unplug, "link_lost_voice_index"},
                      LossCase{"voice_index_hang_up", Phase::VoiceIndex, Loss::HangUp, "link_lost_voice_index"},
                      LossCase{"voice_index_silence", Phase::VoiceIndex, Loss::Silence, "link_no_reply"},
                      LossCase{"dive_walk_unplug", Phase::DiveWalk, Loss::Unplug, "link_lost_dive_walk"},
                      LossCase{"dive_walk_hang_up", Phase::DiveWalk, Loss::HangUp, "link_lost_dive_walk"},
                      LossCase{"dive_walk_silence", Phase::DiveWalk, Loss::Silence, "link_no_reply"},
                      LossCase{"voice_download_unplug", Phase::VoiceDownload, Loss::Unplug, "link_lost_download"},
                      LossCase{"voice_download_hang_up", Phase::VoiceDownload, Loss::HangUp, "link_lost_download"},
                      LossCase{"voice_download_silence", Phase::VoiceDownload, Loss::Silence, "recive_fail"},
                      LossCase{"dive_download_unplug", Phase::DiveDownload, Loss::Unplug, "link_lost_download"},
                      LossCase{"dive_download_hang_up", Phase::DiveDownload, Loss::HangUp, "link_lost_download"},
                      LossCase{"dive_download_silence", Phase::DiveDownload, Loss::Silence, "recive_fail"},
                      LossCase{"idle_unplug", Phase::Idle, Loss::Unplug, ""},
                      LossCase{"idle_hang_up", Phase::Idle, Loss::HangUp, ""},
                      LossCase{"idle_silence", Phase::Idle, Loss::Silence, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bx

namespace bx {
namespace {

// What a loss leaves as it was (the phase table of the window): the bar of
// a clip cut short stays in view, at the value it reached.
TEST(LinkLossLeaves, TheProgressBarAsItWas) {
  sim::Config config = testInstrumentConfig();
  config.voice.hangUpAfterBytes = 200000;
  LinkHarness h(config);
  ASSERT_TRUE(h.connect());
  h.window.view_voice_index().selectRow(1);
  h.controller->action_button_download_voice();
  ASSERT_TRUE(h.eventually([&] { return !h.controller->port().readThreadRunning(); }, 15000));
  ASSERT_TRUE(h.eventually([&] { return h.outcomes.size() == 1; }));
  EXPECT_FALSE(h.window.progressBar_cdc().isHidden());
  EXPECT_EQ(h.window.messages, std::vector<std::string>{"link_lost_download"});
}

// Reconnect pressed with no port open only says so in the log.
TEST(LinkLossLeaves, ReconnectWithoutAPortToALogLine) {
  LinkHarness h;
  h.load();
  h.controller->action_button_reconnect();
  EXPECT_TRUE(h.logs.contains("Reconnect:serialFileDescriptor -1."));
  EXPECT_TRUE(h.commands().empty());
  EXPECT_FALSE(h.window.button_reconnect().isEnabled());
}

}  // namespace
}  // namespace bx
