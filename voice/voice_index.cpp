/*
 * Turns the comma-separated index reply into a shared vector and fills the voice list from it.
 * Element 0 is the header with the entry count and the block ring; the list rows come from the
 * elements behind it. The reply handler stores the index and the ring in the shared state before
 * it posts the rebuild, because the rebuild reads both from there on the main thread.
 */
#include "voice/voice_index.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/text.h"
#include "protocol/link_session.h"
#include "voice/voice_index_entry.h"

namespace bx {

void VoiceIndex::replyReceived(std::string_view bytes) {
  SharedState& s = c_.state();
  if (!isWellFormedUtf8(bytes)) {
    log(LogLevel::Error, "voice_rx_buffer is nil.");
    log(LogLevel::Error, "g_voice_index is nil");
    s.setVoiceIndex(nullptr);
    return;
  }
  const std::string text(bytes);
  auto elements = std::make_shared<std::vector<std::string>>(SplitAtAny(text, ","));
  log(LogLevel::Debug, "voice_rx_buffer=%s", text.c_str());
  log(LogLevel::Debug, "g_voice_index=%s,cnt=%ld", JoinPieces(*elements).c_str(), static_cast<long>(elements->size()));
  const auto header = ParseVoiceIndexHeader((*elements)[0]);
  if (!header) {
    log(LogLevel::Warning, "cmd < 3...");
    s.setVoiceIndex(nullptr);
  } else {
    s.setVoiceIndex(elements);
    s.g_number_of_index.store(header->count);
    if (header->count < 1) {
      log(LogLevel::Info, "g_number_of_index=0:g_voice_data_block:%d->%d", s.g_voice_data_block_first.load(),
          s.g_voice_data_block_last.load());
    } else if (!isNameableRing({header->first, header->last})) {
      // A declared ring such as (000-FFFFFF) would let an entry list clips
      // of gigabytes: the ring learnt before stays.
      log(LogLevel::Warning, "voice index ring %d->%d refused: g_voice_data_block:%d->%d", header->first, header->last,
          s.g_voice_data_block_first.load(), s.g_voice_data_block_last.load());
    } else {
      s.g_voice_data_block_first.store(header->first);
      s.g_voice_data_block_last.store(header->last);
      // The header parser split the same text at the same separators and found at least three
      // pieces, so indexes 1 and 2 exist.
      const auto pieces = SplitAtAny((*elements)[0], "()-");
      log(LogLevel::Info, "g_voice_data_block:%d(%s)->%d(%s)", header->first, pieces[1].c_str(), header->last, pieces[2].c_str());
    }
    UpdateVoiceIndex();
  }
  // Reached with a refused header too, so an automatic update moves on to the log history either
  // way.
  if (s.g_auto_index_update.load() == 1) s.g_serial_port_status.store(TX_LOG_HISTORY);
  c_.linkChanged();
}

void VoiceIndex::UpdateVoiceIndex() {
  c_.post([this] { rebuildList(); });
}

void VoiceIndex::rebuildList() {
  SharedState& s = c_.state();
  // Cleared before the index is looked at: a null or too short index leaves an empty list, not the
  // old rows.
  c_.clearRows(TableId::Voice);
  const auto index = s.voiceIndex();
  const size_t count = index ? index->size() : 0;
  if (count < 2) {
    log(LogLevel::Warning, "g_voice_index.count < 2");
    return;
  }
  const VoiceRing ring{s.g_voice_data_block_first.load(), s.g_voice_data_block_last.load()};
  const int searchDate = s.g_index_search_date.load();
  const DataPaths paths = s.paths();
  // Both the header and the last element are left out: of 5 elements, 1 to 3 are looked at.
  for (size_t i = 1; i + 1 < count; ++i) {
    const std::string& entry = (*index)[i];
    if (entry.size() < 21) {
      log(LogLevel::Debug, "obj_1.length=%ld", static_cast<long>(entry.size()));
      continue;
    }
    const int size = GetVoiceDataSize(entry, ring);
    const int date = GetVoiceDataDate(entry);
    // This also drops entries that do not split into four pieces, whose size comes back as 0, and
    // negative sizes.
    if (size < 960000) {
      log(LogLevel::Debug, "data_size=%d,%s", size, entry.c_str());
      continue;
    }
    // The entry's blocks come from the device: a clip larger than the voice
    // memory, or one whose length comes out negative, names no recording.
    const int64_t capacity = (int64_t{ring.last} - ring.first + 1) * kVoiceBlockBytes;
    // The size comes from the split pieces and the minutes from fixed character positions, so one
    // can be plausible while the other is not.
    if (size > capacity || VoiceMinutes(entry, ring) < 0 || !entryWithinRing(entry, ring)) {
      log(LogLevel::Warning, "voice index entry beyond the voice memory refused: %s", entry.c_str());
      continue;
    }
    if (date < searchDate) {
      log(LogLevel::Debug, "data=%d,%s", date, entry.c_str());
      continue;
    }
    const auto text = voiseIndex2List(entry, ring);
    if (!text) continue;
    const std::string wavPath = paths.set ? GetVoiceWaveFilename(paths.g_voiceFolderPath, entry, ring).value_or("") : "";
    // The row carries its position in the index, since skipped entries make row numbers differ
    // from it. DownloadVoiceData uses that position to find the entry again and asks the device
    // for position - 1.
    c_.appendRow(TableId::Voice, *text, static_cast<int>(i), wavPath);
  }
  c_.reloadRows(TableId::Voice);
  if (c_.rowCount(TableId::Voice) > 0) {
    c_.selectRow(TableId::Voice, 0);
    log(LogLevel::Debug, "UpdateVoiceIndex:comboBox_voice_index=%ld", static_cast<long>(c_.selectedRow(TableId::Voice)));
  }
}

}  // namespace bx
