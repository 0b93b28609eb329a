// The dive log list, walked through a real pty: the history record decides
// which blocks are fetched, every block is fetched whole, and the search date
// decides only whether a row is added.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "logbook/dive_log_text.h"
#include "platform/localized.h"
#include "support/link_harness.h"

namespace bx {
namespace {

using test::LinkHarness;
using test::testInstrumentConfig;

std::string lp(int number) {
  std::string digits = std::to_string(number);
  return "lp" + std::string(6 - digits.size(), '0') + digits;
}

std::vector<std::string> lpDown(int from, int to) {
  std::vector<std::string> commands;
  for (int n = from; n >= to; --n) commands.push_back(lp(n));
  return commands;
}

std::vector<std::string> only(const std::vector<std::string>& commands, const std::string& prefix) {
  std::vector<std::string> kept;
  for (const auto& c : commands) {
    if (c.rfind(prefix, 0) == 0) kept.push_back(c);
  }
  return kept;
}

// An instrument that answers from a script, for history records the
// simulator cannot hold (more logs counted than numbered) and for a slow
// answer. It answers "lh" with the given record, "lp" with one fixed block
// and "#detail" as the instrument does, after detailDelayMs (never when
// negative); one command at a time, in order. The controller's port is the slave of a real pty.
class ScriptedInstrument {
 public:
  ScriptedInstrument(std::vector<uint8_t> history, std::vector<uint8_t> block, int detailDelayMs)
      : history_(std::move(history)), block_(std::move(block)), detailDelayMs_(detailDelayMs) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) std::abort();
    slavePath_ = ::ptsname(master_);
    // Held open so that the master never reads a hang-up between opens.
    slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
    if (::pipe(stopPipe_) != 0) std::abort();
    thread_ = std::thread([this] { run(); });
  }
  ~ScriptedInstrument() {
    (void)!::write(stopPipe_[1], "x", 1);
    thread_.join();
    for (int fd : {master_, slave_, stopPipe_[0], stopPipe_[1]}) ::close(fd);
  }

  const std::string& slavePath() const { return slavePath_; }
  std::vector<std::string> commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
  }

 private:
  void run() {
    std::string pending;
    char buf[256];
    for (;;) {
      pollfd fds[2] = {{master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      pending.append(buf, static_cast<size_t>(n));
      for (size_t end; (end = pending.find("\r\n")) != std::string::npos; pending.erase(0, end + 2)) {
        answer(pending.substr(0, end));
      }
    }
  }
  void answer(const std::string& line) {
    {
      std::lock_guard lock(mutex_);
      commands_.push_back(line);
    }
    if (line == "lh") send(history_.data(), history_.size());
    if (line.rfind("lp", 0) == 0) send(block_.data(), block_.size());
    if (line == "#detail" && detailDelayMs_ >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(detailDelayMs_));
      send("OK V1.180 BX340 240301 JPN R2\r\n", 31);
    }
  }
  void send(const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
      const ssize_t n = ::write(master_, p, size);
      if (n <= 0) return;
      p += n;
      size -= static_cast<size_t>(n);
    }
  }

  std::vector<uint8_t> history_, block_;
  int detailDelayMs_;
  int master_ = -1, slave_ = -1, stopPipe_[2] = {-1, -1};
  std::string slavePath_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> commands_;
};

std::vector<uint8_t> historyRecord(const std::map<int, uint8_t>& bytes) {
  std::vector<uint8_t> record(32, 0);
  for (const auto& [offset, value] : bytes) record[static_cast<size_t>(offset)] = value;
  return record;
}

std::vector<uint8_t> someDiveBlock() {
  const auto block = sim::encodeDiveBlock(sim::defaultDives({2026, 12, 18}).back());
  return {block.begin(), block.end()};
}

// The real controller with a recording window and virtual ticks, its port
// on the scripted instrument.
struct ScriptedLink {
  ScriptedLink(std::vector<uint8_t> history, int detailDelayMs = 0)
      : peer(std::move(history), someDiveBlock(), detailDelayMs) {
    ControllerOptions options;
    options.today = [] { return test::kTestToday; };
    options.downloadsFolder = [this] { return downloads.path(); };
    options.downloadEnded = [this](const Outcome& outcome) { outcomes.push_back(outcome); };
    controller = std::make_unique<ViewController>(window, loop, options);
  }
  bool eventually(const std::function<bool()>& pred, int timeoutMs = 5000) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
         std::chrono::steady_clock::now() < end; loop.waitForPosted(5)) {
      loop.drain();
      if (pred()) return true;
    }
    return false;
  }
  // Opens the port and starts the index load as identification hands it
  // on: the next tick sends "lh".
  bool startIndexLoad() {
    controller->viewDidLoad();
    controller->deviceExist.store(1);  // attached, as discovery would count it
    if (!controller->openSerialPort(peer.slavePath(), 9600).empty()) return false;
    if (!eventually([&] { return controller->port().readThreadRunning(); })) return false;
    engine().placeAutoIndex(true);
    engine().placeAt(TX_LOG_HISTORY);
    loop.advance(1000);
    return true;
  }
  LinkEngine& engine() { return controller->engine(); }

  ScriptedInstrument peer;
  test::LogCapture logs;
  test::TempDir downloads;
  ManualLoop loop;
  RecordingWindow window;
  std::vector<Outcome> outcomes;
  std::unique_ptr<ViewController> controller;
};

struct HistoryCase {
  const char* name;
  std::map<int, uint8_t> bytes;  // record bytes that are not zero
  std::vector<std::string> requests;
  const char* logLine;
};

class HistoryWalk : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(HistoryWalk, DecidesWhichBlocksAreRequested) {
  const HistoryCase& c = GetParam();
  ScriptedLink link(historyRecord(c.bytes));
  ASSERT_TRUE(link.startIndexLoad());
  LinkEngine& s = link.engine();
  ASSERT_TRUE(link.eventually([&] { return !s.autoIndexUpdate() && !link.controller->closingReplyPending(); }));

  EXPECT_TRUE(link.logs.contains(c.logLine));
  const auto commands = link.peer.commands();
  EXPECT_EQ(only(commands, "lp"), c.requests);
  EXPECT_EQ(s.status(), CONNECTED_IDLE);
  EXPECT_EQ(link.controller->items_log_index.size(), c.requests.size());
  RecordingWindow& window = link.window;
  if (c.requests.empty()) {
    // An empty log ends the load at once, without the closing "#detail".
    EXPECT_EQ(commands, std::vector<std::string>{"lh"});
    EXPECT_FALSE(window.button_download_log().isEnabled());
    EXPECT_TRUE(window.tableView_log_index().isHidden());
  } else {
    EXPECT_EQ(commands.back(), "#detail");
    EXPECT_TRUE(window.button_download_log().isEnabled());
  }
  // No voice index was read here: no clip is listed to download.
  EXPECT_FALSE(window.button_download_voice().isEnabled());
  EXPECT_TRUE(window.button_reconnect().isEnabled());
  EXPECT_TRUE(window.comboBox_index_search_range().isEnabled());
  EXPECT_TRUE(window.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Records, HistoryWalk,
    ::testing::Values(
        HistoryCase{"start_10_count_3", {{16, 3}, {24, 11}}, {lp(10), lp(9), lp(8)},
                    "history number_of:00000003 start:00000010{No.00000000}"},
        HistoryCase{"start_1_count_5_stops_after_log_0", {{0, 7}, {16, 5}, {24, 2}}, {lp(1), lp(0)},
                    "history number_of:00000005 start:00000001{No.00000007}"},
        // Every byte is unsigned: 80 00 is 128 logs, 80 00 00 00 starts at 127.
        HistoryCase{"high_bit_bytes_count_128_from_127", {{16, 0x80}, {24, 0x80}}, lpDown(127, 0),
                    "history number_of:00000128 start:00000127{No.00000000}"},
        HistoryCase{"high_bytes_of_start_and_no", {{0, 0xFF}, {1, 0x80}, {16, 2}, {24, 0x00}, {25, 0x81}},
                    {lp(33023), lp(33022)}, "history number_of:00000002 start:00033023{No.00033023}"},
        HistoryCase{"count_0_ends_the_load", {{24, 5}}, {}, "history number_of:00000000 start:00000004{No.00000000}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiveLogIndex, RowsComeInDescendingLogNumberWithRow0SelectedOnce) {
  LinkHarness h;
  ASSERT_TRUE(h.connect());
  std::vector<std::string> expected;
  for (int n = 4; n >= 0; --n) {
    const auto block = h.instrument.diveBlock(n);
    expected.push_back(DiveLogRowText(DiveLogBlock(block.begin(), block.end())));
  }
  EXPECT_EQ(h.controller->items_log_index, expected);
  EXPECT_EQ(h.controller->items_log_index_number, (std::vector<int>{4, 3, 2, 1, 0}));
  EXPECT_EQ(h.window.rows(TableId::Log), expected);
  EXPECT_EQ(h.window.view_log_index().selectedRow(), 0);
  EXPECT_EQ(h.window.label_log_index().text(), expected[0]);
  EXPECT_EQ(h.logs.count("AddDiveLogIndex:select=0"), 1u);
  EXPECT_TRUE(h.window.view_log_index().isEnabled());
  EXPECT_FALSE(h.window.tableView_log_index().isHidden());
  EXPECT_TRUE(h.window.button_download_log().isEnabled());
  // One "lh", every log once from the highest down, then the closing "#detail".
  const auto commands = h.commands();
  auto lh = std::find(commands.begin(), commands.end(), "lh");
  ASSERT_NE(lh, commands.end());
  std::vector<std::string> walk(lh + 1, commands.end());
  std::vector<std::string> expectedWalk = lpDown(4, 0);
  expectedWalk.push_back("#detail");
  EXPECT_EQ(walk, expectedWalk);
}

TEST(DiveLogIndex, Row0IsSelectedWhileTheWalkRunsAndAWalkCutShortLeavesBothListsInView) {
  sim::Config config = testInstrumentConfig();
  config.silentCommands = {lp(2)};  // the walk stalls after two blocks
  LinkHarness h(config);
  h.load();
  ASSERT_TRUE(h.plugIn());
  ASSERT_TRUE(h.tickUntil([&] { return h.commandCount(lp(2)) == 1; }));
  ASSERT_TRUE(h.eventually([&] { return h.controller->items_log_index.size() == 2; }));
  EXPECT_EQ(h.window.view_log_index().selectedRow(), 0);
  EXPECT_EQ(h.controller->items_log_index_number, (std::vector<int>{4, 3}));
  EXPECT_TRUE(h.logs.contains("AddDiveLogIndex:select=0"));
  // A block that never comes leaves the walk waiting; nothing times out.
  for (int i = 0; i < 3; ++i) h.tick();
  EXPECT_EQ(h.engine().status(), RX_LOG_HISTORY);
  EXPECT_EQ(h.engine().autoIndexUpdate(), 1);
  EXPECT_FALSE(h.window.button_download_log().isEnabled());
  EXPECT_FALSE(h.window.button_reconnect().isEnabled());
  EXPECT_EQ(h.commandCount("#detail"), 1);  // identification's only
  // Given up on: both lists stay in view, switched off.
  ASSERT_TRUE(h.tickUntil([&] { return !h.window.messages.empty(); }, 20));
  EXPECT_EQ(h.window.messages, std::vector<std::string>{"link_no_reply"});
  EXPECT_FALSE(h.window.tableView_voice_index().isHidden());
  EXPECT_FALSE(h.window.tableView_log_index().isHidden());
  EXPECT_FALSE(h.window.label_log_index().isHidden());
  EXPECT_FALSE(h.window.view_voice_index().isEnabled());
  EXPECT_FALSE(h.window.view_log_index().isEnabled());
  EXPECT_TRUE(h.window.button_reconnect().isEnabled());
}

// The download button is on as soon as the walk ends, while the reply to
// the closing "#detail" may still be on its way. A press then must not ask
// for the block before that reply is in, or the reply's bytes would sit in
// front of the block and it would never complete; an instrument that never
// answers must not lock the button either.
class PressDuringClosingReply : public ::testing::TestWithParam<int> {};

TEST_P(PressDuringClosingReply, AsksForTheBlockOnceTheReplyIsInOrTheWaitIsOver) {
  const int detailDelayMs = GetParam();
  ScriptedLink link(historyRecord({{16, 1}, {24, 1}}), detailDelayMs);
  ASSERT_TRUE(link.startIndexLoad());
  ASSERT_TRUE(link.eventually([&] { return link.window.button_download_log().isEnabled(); }));
  ASSERT_TRUE(link.controller->closingReplyPending());
  link.controller->action_button_download_log();
  link.controller->action_button_download_log();  // pressed twice: one download
  EXPECT_EQ(only(link.peer.commands(), "lp").size(), 1u);
  // Virtual time moves on as the window's timers would see it.
  for (int i = 0; i < 100 && link.outcomes.empty(); ++i) {
    link.loop.advance(10);
    link.eventually([&] { return !link.outcomes.empty(); }, 10);
  }
  ASSERT_EQ(link.outcomes.size(), 1u);
  EXPECT_TRUE(link.outcomes[0].saved);
  EXPECT_EQ(only(link.peer.commands(), "lp"), (std::vector<std::string>{"lp000000", "lp000000"}));
  EXPECT_FALSE(link.logs.containsPrefix("g_dive_log_block overflow"));
}

INSTANTIATE_TEST_SUITE_P(Replies, PressDuringClosingReply, ::testing::Values(150, -1),
                         [](const auto& info) { return info.param < 0 ? std::string("never") : "after_150ms"; });

TEST(DiveLogIndex, LinkIsAtRestOnlyAfterTheReplyToTheClosingDetail) {
  LinkHarness h;
  h.load();
  ASSERT_TRUE(h.plugIn());
  ASSERT_TRUE(h.tickUntil([&] { return h.engine().status() == TX_LOG_HISTORY; }));
  sim::Config silent = h.instrument.config();
  silent.silentCommands = {"#detail"};
  h.instrument.setConfig(silent);
  h.tick();
  ASSERT_TRUE(h.eventually([&] { return h.commandCount("#detail") == 2; }));
  ASSERT_TRUE(h.eventually([&] { return !h.engine().autoIndexUpdate(); }));
  EXPECT_EQ(h.engine().status(), CONNECTED_IDLE);
  EXPECT_TRUE(h.controller->closingReplyPending());
  EXPECT_FALSE(h.eventually([&] { return h.atRest(); }, 200));

  silent.silentCommands.clear();
  h.instrument.setConfig(silent);
  ASSERT_TRUE(h.controller->port().writeString("#detail\r\n"));
  ASSERT_TRUE(h.eventually([&] { return h.atRest(); }));
  EXPECT_TRUE(h.logs.containsPrefix("Reciving other commands:OK V1.180"));
}

// Range items as the translation tables name them.
class RangeTexts {
 public:
  RangeTexts() {
    setLocalizer([](const std::string& key) -> std::string {
      static const std::map<std::string, std::string> texts = {
          {"comboBox_index_search_range0", "1 month"}, {"comboBox_index_search_range1", "3 months"},
          {"comboBox_index_search_range2", "6 months"}, {"comboBox_index_search_range3", "1 year"},
          {"comboBox_index_search_range4", "2 years"}, {"comboBox_index_search_range5", "5 years"}};
      auto it = texts.find(key);
      return it == texts.end() ? std::string() : it->second;
    });
  }
  ~RangeTexts() { setLocalizer(nullptr); }
};

TEST(DiveLogIndex, SearchRangeDecidesTheRowsButEveryBlockIsFetched) {
  RangeTexts texts;
  // Dives 3, 253, 503, 753 and 1003 days before today (logs 4 down to 0).
  LinkHarness h;
  h.load();
  h.window.comboBox_index_search_range().selectItem(5);
  h.controller->comboBoxSelectionDidChange();  // not idle: only the date
  ASSERT_TRUE(h.plugIn());
  ASSERT_TRUE(h.tickUntil([&] { return h.atRest(); }, 40));
  EXPECT_EQ(h.controller->items_log_index_number, (std::vector<int>{4, 3, 2, 1, 0}));

  struct Range {
    int item;
    std::vector<int> rows;
  };
  // 1 year, 1 month, 2 years: the list is emptied and refilled each time.
  for (const Range& r : {Range{3, {4, 3}}, Range{0, {4}}, Range{4, {4, 3, 2}}}) {
    const int before = h.commandCount("lp000000");
    h.window.comboBox_index_search_range().selectItem(r.item);
    h.controller->comboBoxSelectionDidChange();
    ASSERT_TRUE(h.tickUntil([&] { return h.atRest(); }, 40)) << r.item;
    EXPECT_EQ(h.controller->items_log_index_number, r.rows) << r.item;
    EXPECT_EQ(h.commandCount("lp000000"), before + 1) << r.item;
    EXPECT_EQ(h.window.view_log_index().selectedRow(), 0) << r.item;
  }
}

TEST(DiveLogIndex, NoQualifyingDiveLeavesTheListOffButTheButtonOn) {
  RangeTexts texts;
  // Every dive dated a few years before the search range begins.
  LinkHarness h(sim::Config::forDate({2021, 6, 1}));
  h.load();
  h.window.comboBox_index_search_range().selectItem(0);
  ASSERT_TRUE(h.plugIn());
  ASSERT_TRUE(h.tickUntil([&] { return h.atRest(); }, 40));
  EXPECT_EQ(h.commandCount("lp000000"), 1);
  EXPECT_TRUE(h.controller->items_log_index.empty());
  EXPECT_TRUE(h.window.tableView_log_index().isHidden());
  EXPECT_FALSE(h.window.view_log_index().isEnabled());
  EXPECT_TRUE(h.window.button_download_log().isEnabled());
  EXPECT_FALSE(h.logs.containsPrefix("AddDiveLogIndex:select="));
  // Pressing it with an empty list does nothing.
  const size_t sent = h.commands().size();
  h.controller->action_button_download_log();
  h.eventually([] { return false; }, 50);
  EXPECT_EQ(h.commands().size(), sent);
  EXPECT_TRUE(h.window.button_download_log().isEnabled());
}

}  // namespace
}  // namespace bx
