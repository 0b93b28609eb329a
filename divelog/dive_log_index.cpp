#include "divelog/dive_log_index.h"

#include "logbook/block_decoders.h"
#include "logbook/dive_log_text.h"
#include "platform/log.h"
#include "protocol/commands.h"
#include "protocol/link_session.h"

namespace bx {
namespace {

// Every byte of the record is unsigned; integers are little-endian.
uint32_t u16At(const uint8_t* bytes, int offset) {
  return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8;
}
uint32_t u32At(const uint8_t* bytes, int offset) { return u16At(bytes, offset) | u16At(bytes, offset + 2) << 16; }

}  // namespace

bool DiveLogIndex::requestBlock() {
  SharedState& s = c_.state();
  const int number = s.g_log_number.load();
  if (!cmd::isLogNumber(number)) {
    log(LogLevel::Error, "dive log walk: no block %d to ask for", number);
    return false;
  }
  s.g_receive_data_type_is_voice_record.store(eSERIAL_RX_LOG_DATA);
  if (!c_.writeString(cmd::logBlock(number))) c_.postMessageBox("Benthovox power is off");
  return true;
}

void DiveLogIndex::historyReceived(const uint8_t* record32) {
  SharedState& s = c_.state();
  // One record answers one "lh": whatever follows it is no history.
  s.g_receive_data_type_is_voice_record.store(eSERIAL_RX_RESPONSE);
  walking_.store(false);
  const uint32_t startField = u32At(record32, 24);
  // The field counts from 1; a start that "lp" cannot name (0 or above a
  // million) would walk numbers the instrument cannot mean.
  const int64_t start = static_cast<int64_t>(startField) - 1;
  int numberOf = static_cast<int>(u16At(record32, 16));
  if (!cmd::isLogNumber(start)) {
    log(LogLevel::Warning, "history start field %lu names no log: read as an empty history",
        static_cast<unsigned long>(startField));
    numberOf = 0;
  }
  s.g_history_no.store(static_cast<int>(u16At(record32, 0)));
  s.g_history_number_of.store(numberOf);
  s.g_history_start.store(cmd::isLogNumber(start) ? static_cast<int>(start) : 0);
  s.g_log_number.store(s.g_history_start.load());
  log(LogLevel::Info, "history number_of:%08d start:%08d{No.%08d}", s.g_history_number_of.load(), s.g_history_start.load(),
      s.g_history_no.load());
  if (numberOf > 0) {
    s.g_dive_log_block_length.store(0);
    walking_.store(true);
    if (requestBlock()) return;
    walking_.store(false);
  }
  if (s.g_auto_index_update.load() == 1) endAutomaticLoad(false);
}

void DiveLogIndex::blockReceived(const std::vector<uint8_t>& block) {
  SharedState& s = c_.state();
  if (!walking_.load()) {
    log(LogLevel::Warning, "dive log block outside a walk: dropped");
    return;
  }
  const int64_t number = s.g_log_number.fetch_sub(1);
  bool last = number < 1 || int64_t{s.g_history_start.load()} - (number - 1) >= s.g_history_number_of.load();
  // The next block is asked for before this one's row is made and posted:
  // the instrument assembles and sends it meanwhile, so the walk runs at the
  // pace of the link rather than link plus our work per dive. This thread
  // reads nothing before it returns, so the block stays as it is.
  if (!last && !requestBlock()) last = true;
  if (last) walking_.store(false);
  if (NSDataToDateIntJST(&block, kEntryOffsets) >= s.g_index_search_date.load()) {
    const DataPaths paths = s.paths();
    AddDiveLogIndex(DiveLogRowText(block), static_cast<int>(number),
                    paths.set ? paths.g_logFolderPath + "/" + DiveLogCsvFileName(block) : std::string());
  }
  if (last) endOfWalk();
}

void DiveLogIndex::endOfWalk() {
  SharedState& s = c_.state();
  c_.post([this] {
    if (c_.rowCount(TableId::Log) > 0) c_.reloadRows(TableId::Log);
  });
  if (s.g_auto_index_update.load() == 1) endAutomaticLoad(true);
}

// The automatic index load ends with the link idle and the controls on; a
// walk that read blocks also closes with "#detail" (an empty history not).
// The closing "#detail" is due before the link turns idle: a download
// pressed on an idle link while it is not yet due would go out ahead of it,
// and the session holds every action back until its reply is in (or taken
// as lost). Its reply reads as any other response in either state.
void DiveLogIndex::endAutomaticLoad(bool closingDetail) {
  SharedState& s = c_.state();
  if (closingDetail) {
    s.g_receive_data_type_is_voice_record.store(eSERIAL_RX_RESPONSE);
    c_.sendClosingDetail();
  }
  s.g_serial_port_status.store(CONNECTED_IDLE);
  s.g_auto_index_update.store(0);
  c_.linkChanged();
}

void DiveLogIndex::AddDiveLogIndex(std::string itemText, int number, std::string csvPath) {
  c_.onMain([this, itemText = std::move(itemText), number, csvPath = std::move(csvPath)]() mutable {
    addRow(itemText, number, std::move(csvPath));
  });
}

void DiveLogIndex::addRow(const std::string& itemText, int number, std::string csvPath) {
  const bool wasEmpty = c_.rowCount(TableId::Log) == 0;
  c_.appendRow(TableId::Log, itemText, number, std::move(csvPath));
  c_.reloadRows(TableId::Log);
  if (wasEmpty) {
    c_.selectRow(TableId::Log, 0);
    log(LogLevel::Debug, "AddDiveLogIndex:select=%ld", static_cast<long>(c_.selectedRow(TableId::Log)));
  }
}

}  // namespace bx
