// Dive log bytes from a faulty or hostile instrument, over a real pty: a
// history start that "lp" cannot name, a record nobody asked for, blocks
// after the walk. None of them may send a request the instrument cannot
// mean, and rows only come from a walk in progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "logbook/dive_log_text.h"
#include "support/link_harness.h"

namespace bx {
namespace {

using test::LinkHarness;
using test::testInstrumentConfig;
using Action = sim::CommandFault::Action;

std::vector<uint8_t> historyBytes(uint16_t numberOf, uint32_t startField) {
  std::vector<uint8_t> record(32, 0);
  record[16] = static_cast<uint8_t>(numberOf);
  record[17] = static_cast<uint8_t>(numberOf >> 8);
  for (int i = 0; i < 4; ++i) record[24 + static_cast<size_t>(i)] = static_cast<uint8_t>(startField >> (8 * i));
  return record;
}

sim::CommandFault fault(const std::string& command, Action action, std::vector<uint8_t> bytes, int64_t count = 0,
                        int request = 1) {
  sim::CommandFault f;
  f.command = command;
  f.request = request;
  f.action = action;
  f.count = count;
  f.bytes = std::move(bytes);
  return f;
}

std::vector<uint8_t> someBlock() {
  const auto block = sim::encodeDiveBlock(sim::defaultDives({2026, 12, 18}).back());
  return {block.begin(), block.end()};
}

struct HostileCase {
  const char* name;
  std::vector<sim::CommandFault> faults;
  size_t unsolicitedWrites;  // sent after the walk; each is read as other text
  std::vector<std::string> requests;
  size_t rows;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> lpRequests(const std::vector<std::string>& commands) {
  std::vector<std::string> kept;
  std::copy_if(commands.begin(), commands.end(), std::back_inserter(kept),
               [](const std::string& c) { return c.rfind("lp", 0) == 0; });
  return kept;
}

size_t otherTextReads(const test::LogCapture& logs) {
  const auto lines = logs.lines();
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("Reciving other commands:") != std::string::npos;
  }));
}

class HostileDiveLog : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileDiveLog, SendsOnlyNameableRequestsAndRowsOnlyFromTheWalk) {
  const HostileCase& c = GetParam();
  sim::Config config = testInstrumentConfig();
  config.faults = c.faults;
  LinkHarness h(config);
  ASSERT_TRUE(h.connect());
  ASSERT_TRUE(h.eventually([&] { return otherTextReads(h.logs) >= c.unsolicitedWrites && h.atRest(); }));

  EXPECT_EQ(lpRequests(h.commands()), c.requests);
  EXPECT_EQ(h.controller->items_log_index.size(), c.rows);
  EXPECT_EQ(h.window.rows(TableId::Log).size(), c.rows);
  for (int number : h.controller->items_log_index_number) {
    EXPECT_TRUE(number >= 0 && number <= 999999) << number;
  }
}

const std::vector<uint8_t> kEmptyHistory = historyBytes(0, 1);

INSTANTIATE_TEST_SUITE_P(
    DeviceBytes, HostileDiveLog,
    ::testing::Values(
        // The start field read as int went negative: "lp-2147483648".
        HostileCase{"start_field_0x80000001", {fault("lh", Action::Reply, historyBytes(1, 0x80000001u))}, 0, {}, 0},
        // Start 0 minus 1 was sent back as "lp-00001".
        HostileCase{"start_field_0", {fault("lh", Action::Reply, historyBytes(1, 0))}, 0, {}, 0},
        HostileCase{"start_above_what_lp_names", {fault("lh", Action::Reply, historyBytes(2, 1000001))}, 0, {}, 0},
        HostileCase{"highest_nameable_start", {fault("lh", Action::Reply, historyBytes(1, 1000000))}, 0,
                    {"lp999999"}, 1},
        // An empty history, then a record and two blocks nobody asked for.
        HostileCase{"unsolicited_record_and_blocks_after_an_empty_history",
                    {fault("lh", Action::Reply, kEmptyHistory),
                     fault("lh", Action::Unsolicited, historyBytes(1, 0x80000001u), 100),
                     fault("lh", Action::Unsolicited, someBlock(), 250),
                     fault("lh", Action::Unsolicited, someBlock(), 400)},
                    3, {}, 0},
        // Two more blocks once the walk has ended (after the closing
        // "#detail", the second of the session) add no row.
        HostileCase{"blocks_after_the_walk",
                    {fault("#detail", Action::Unsolicited, someBlock(), 150, 2),
                     fault("#detail", Action::Unsolicited, someBlock(), 300, 2)},
                    2, {"lp000004", "lp000003", "lp000002", "lp000001", "lp000000"}, 5}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bx
