/*
 * Turns a history record into a countdown of log numbers, and a dive block into a list row.
 * history() resets the state and returns the first number; each block() call then steps one lower
 * until the count is used up, with ask() checking a number before it is handed out. block() moves
 * logNumber() on, so a caller that labels a row with it must read it first.
 */
#include "divelog/dive_index_walk.h"

#include "logbook/block_decoders.h"
#include "logbook/dive_log_text.h"
#include "platform/log.h"
#include "protocol/commands.h"

namespace bx {
namespace {

// Every byte of the record is unsigned; integers are little-endian.
uint32_t u16At(const uint8_t* bytes, int offset) {
  return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8;
}
uint32_t u32At(const uint8_t* bytes, int offset) { return u16At(bytes, offset) | u16At(bytes, offset + 2) << 16; }

}  // namespace

DiveIndexWalk::Next DiveIndexWalk::ask(int logNumber) {
  if (!cmd::isLogNumber(logNumber)) {
    log(LogLevel::Error, "dive log walk: no block %d to ask for", logNumber);
    walking_ = false;
    return std::nullopt;
  }
  return logNumber;
}

DiveIndexWalk::Next DiveIndexWalk::history(const std::array<uint8_t, 32>& record) {
  // Cleared first, so an empty history also ends a walk still in progress.
  walking_ = false;
  const uint32_t startField = u32At(record.data(), 24);
  // The field counts from 1; a start that "lp" cannot name (0 or above a
  // million) would walk numbers the instrument cannot mean.
  const int64_t start = static_cast<int64_t>(startField) - 1;
  int numberOf = static_cast<int>(u16At(record.data(), 16));
  // The 64-bit subtraction makes a field of 0 arrive as -1, not wrapped to 4294967295.
  if (!cmd::isLogNumber(start)) {
    log(LogLevel::Warning, "history start field %lu names no log: read as an empty history",
        static_cast<unsigned long>(startField));
    numberOf = 0;
  }
  historyNo_ = static_cast<int>(u16At(record.data(), 0));
  numberOf_ = numberOf;
  start_ = cmd::isLogNumber(start) ? static_cast<int>(start) : 0;
  logNumber_ = start_;
  log(LogLevel::Info, "history number_of:%08d start:%08d{No.%08d}", numberOf_, start_, historyNo_);
  if (numberOf_ <= 0) return std::nullopt;
  walking_ = true;
  return ask(logNumber_);
}

DiveIndexWalk::Next DiveIndexWalk::block() {
  const int64_t number = logNumber_--;
  // With start 41 and three dives, block 39 is the last: 41 - 38 = 3. Log 0 has none below it.
  const bool last = number < 1 || int64_t{start_} - (number - 1) >= numberOf_;
  if (last) {
    walking_ = false;
    return std::nullopt;
  }
  return ask(logNumber_);
}

std::optional<ListRow> DiveIndexWalk::rowOf(const std::vector<uint8_t>& block, int logNumber, int searchDate,
                                            const std::string& logFolder) {
  // A dive on searchDate itself is kept.
  if (NSDataToDateIntJST(&block, kEntryOffsets) < searchDate) return std::nullopt;
  return ListRow{DiveLogRowText(block), logNumber, logFolder.empty() ? "" : logFolder + "/" + DiveLogCsvFileName(block)};
}

// With start 41 and three dives, 39 is held (2 < 3) and 38 is not.
bool DiveIndexWalk::holds(int logNumber) const {
  return cmd::isLogNumber(logNumber) && int64_t{start_} - logNumber < numberOf_;
}

}  // namespace bx
