// One whole session against the simulator over a real pty, compared line by
// line with a stored transcript: plug-in and identification, both lists, a
// clip and a dive saved, a change of the search range, the instrument pulled
// and plugged in again. The transcript holds every log line above debug and
// every command on the wire (a run of "vx" as one line with its count), so
// that a reshaping of the link shows any change a user or the instrument
// could see. BX_GOLDEN_UPDATE=1 writes the transcript afresh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log.h"
#include "support/link_harness.h"
#include "support/range_items.h"

namespace bx {
namespace {

using test::LinkHarness;

// Log lines with their level, debug left out: the debug lines follow the
// read boundaries of the pty, which vary from run to run.
class LevelledLog {
 public:
  LevelledLog() {
    setLogCaptureWithLevel([this](LogLevel level, const std::string& line) {
      if (level == LogLevel::Debug) return;
      std::lock_guard lock(mutex_);
      lines_.push_back(std::string(logLevelName(level)) + ": " + line);
    });
  }
  ~LevelledLog() { setLogCapture(nullptr); }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

class Transcript {
 public:
  Transcript(LinkHarness& h, LevelledLog& log) : h_(h), log_(log) {}

  // The log lines and commands since the last step, under its title.
  void step(const std::string& title) {
    text_ += "== " + title + "\n";
    for (std::string line : log_.take()) {
      replaceAll(line, h_.downloads.path(), "<downloads>");
      replaceAll(line, h_.instrument.slavePath(), "<pty>");
      text_ += "log " + line + "\n";
    }
    const auto commands = h_.commands();
    std::string last;
    int run = 0;
    auto flush = [&] {
      if (run > 0) text_ += "cmd " + last + (run > 1 ? " x" + std::to_string(run) : "") + "\n";
      run = 0;
    };
    for (size_t i = commandsSeen_; i < commands.size(); ++i) {
      if (commands[i] == "vx" && last == "vx") {
        ++run;
        continue;
      }
      flush();
      last = commands[i];
      run = 1;
    }
    flush();
    commandsSeen_ = commands.size();
    // The simulator counts acknowledgements instead of tracing them: a
    // step's run of "vx" follows the command that asked for them.
    const size_t acks = h_.instrument.ackCount();
    if (acks > acksSeen_) text_ += "cmd vx x" + std::to_string(acks - acksSeen_) + "\n";
    acksSeen_ = acks;
    for (size_t i = messagesSeen_; i < h_.window.messages.size(); ++i) {
      std::string message = h_.window.messages[i];
      replaceAll(message, "\r\n", "\\r\\n");
      text_ += "msg " + message + "\n";
    }
    messagesSeen_ = h_.window.messages.size();
  }
  const std::string& text() const { return text_; }

 private:
  LinkHarness& h_;
  LevelledLog& log_;
  std::string text_;
  size_t commandsSeen_ = 0;
  size_t acksSeen_ = 0;
  size_t messagesSeen_ = 0;
};

// Ticks until the link is at rest, never while the reply to a closing
// "#detail" is on its way: virtual time running past its half second would
// take it as lost, which real time never does.
bool tickToRest(LinkHarness& h, int maxTicks = 40) {
  const auto atRest = [&h] { return h.atRest(); };
  for (int i = 0; i < maxTicks; ++i) {
    if (h.eventually(atRest, 50)) return true;
    if (h.controller->closingReplyPending() && h.eventually(atRest, 5000)) return true;
    h.tick();
  }
  return h.eventually(atRest, 200);
}

class GoldenSession : public ::testing::Test {
  test::EnglishRangeItems rangeItems_;
};

TEST_F(GoldenSession, MatchesTheStoredTranscript) {
  LinkHarness h;
  LevelledLog log;  // after the harness, whose own capture it replaces
  Transcript t(h, log);
  const auto outcomeCount = [&](size_t n) { return [&h, n] { return h.outcomes.size() == n && h.atRest(); }; };

  h.load();
  ASSERT_TRUE(h.plugIn());
  ASSERT_TRUE(tickToRest(h));
  t.step("plug-in: identification, voice index, dive walk");

  h.window.view_voice_index().selectRow(1);
  h.controller->action_button_download_voice();
  // The clip arrives in real time; each watchdog tick after the last byte
  // is a tenth of a second of virtual time, so the count is bounded.
  ASSERT_TRUE(h.eventually([&] { return h.clipBytesReceived() >= h.clipBytesExpected(); }, 15000));
  for (int i = 0; i < 100 && !outcomeCount(1)(); ++i) {
    h.watchdogTicks(1);
    h.eventually(outcomeCount(1), 20);
  }
  ASSERT_TRUE(h.eventually(outcomeCount(1)));
  ASSERT_TRUE(h.outcomes[0].saved);
  t.step("a clip saved");

  h.window.view_log_index().selectRow(0);
  h.controller->action_button_download_log();
  ASSERT_TRUE(h.eventually(outcomeCount(2)));
  ASSERT_TRUE(h.outcomes[1].saved);
  t.step("a dive saved");

  h.window.comboBox_index_search_range().selectItem(5);
  h.controller->comboBoxSelectionDidChange();
  ASSERT_TRUE(tickToRest(h));
  t.step("the search range widened to five years");

  h.unplug();
  ASSERT_TRUE(h.tickUntil([&] { return h.window.label_com_number().isHidden() == false; }));
  t.step("the instrument pulled");

  std::string error;
  ASSERT_TRUE(h.instrument.start(error)) << error;
  ASSERT_TRUE(h.plugIn());
  ASSERT_TRUE(tickToRest(h));
  t.step("plugged in again");

  const std::string path = std::string(BX_GOLDEN_DIR) + "/session.txt";
  const char* update = std::getenv("BX_GOLDEN_UPDATE");
  if (update && std::string(update) == "1") test::writeFile(path, t.text());
  EXPECT_EQ(t.text(), test::readFile(path));
}

}  // namespace
}  // namespace bx
