/*
 * Turns the instrument's voice index reply into list rows in two steps. readVoiceIndexReply checks
 * and splits the bytes and settles which ring applies; voiceIndexRows then filters the elements
 * against a ring. Nothing is kept between the two calls, so the caller carries elements and ring
 * from one to the other. Input that fails a check costs a log line and the reply, ring or entry
 * concerned.
 */
#include "voice/voice_index.h"

#include "platform/log.h"
#include "platform/text.h"

namespace bx {

VoiceIndexReading readVoiceIndexReply(std::string_view bytes, VoiceRing known) {
  VoiceIndexReading reading{nullptr, known, 0};
  if (!isWellFormedUtf8(bytes)) {
    log(LogLevel::Error, "voice_rx_buffer is nil.");
    log(LogLevel::Error, "g_voice_index is nil");
    return reading;
  }
  // Set before the header is parsed: a bad header gives text with null elements, bytes that are
  // not UTF-8 give neither.
  reading.text = true;
  const std::string text(bytes);
  auto elements = std::make_shared<std::vector<std::string>>(SplitAtAny(text, ","));
  log(LogLevel::Debug, "voice_rx_buffer=%s", text.c_str());
  log(LogLevel::Debug, "g_voice_index=%s,cnt=%ld", JoinPieces(*elements).c_str(), static_cast<long>(elements->size()));
  const auto header = ParseVoiceIndexHeader((*elements)[0]);
  if (!header) {
    log(LogLevel::Warning, "cmd < 3...");
    return reading;
  }
  reading.elements = elements;
  reading.count = header->count;
  // With no recordings declared, or a refused ring, the elements are still handed out; only the
  // ring stays as known.
  if (header->count < 1) {
    log(LogLevel::Info, "g_number_of_index=0:g_voice_data_block:%d->%d", known.first, known.last);
  } else if (!isNameableRing({header->first, header->last})) {
    // A declared ring such as (000-FFFFFF) would let an entry list clips
    // of gigabytes: the ring learnt before stays.
    log(LogLevel::Warning, "voice index ring %d->%d refused: g_voice_data_block:%d->%d", header->first, header->last,
        known.first, known.last);
  } else {
    reading.ring = {header->first, header->last};
    const auto pieces = SplitAtAny((*elements)[0], "()-");
    log(LogLevel::Info, "g_voice_data_block:%d(%s)->%d(%s)", header->first, pieces[1].c_str(), header->last,
        pieces[2].c_str());
  }
  return reading;
}

std::vector<ListRow> voiceIndexRows(const VoiceIndexElements& elements, VoiceRing ring, int searchDate,
                                    const std::string& voiceFolder) {
  std::vector<ListRow> rows;
  const size_t count = elements ? elements->size() : 0;
  if (count < 2) {
    log(LogLevel::Warning, "g_voice_index.count < 2");
    return rows;
  }
  // The entry's blocks come from the device: a clip larger than the voice
  // memory, or one whose length comes out negative, names no recording.
  const int64_t capacity = (int64_t{ring.last} - ring.first + 1) * kVoiceBlockBytes;
  // Element 0 is the header and the last one is what follows the final comma:
  // "0002(002-7A7),A,B,\r\n" has four elements, and only 1 and 2 are entries.
  for (size_t i = 1; i + 1 < count; ++i) {
    const std::string& entry = (*elements)[i];
    if (entry.size() < kVoiceEntryMinLength) {
      log(LogLevel::Debug, "obj_1.length=%ld", static_cast<long>(entry.size()));
      continue;
    }
    const int size = GetVoiceDataSize(entry, ring);
    const int date = GetVoiceDataDate(entry);
    // At 16000 bytes a second this is one minute: 7 blocks (913920 bytes) drop out, 8 (1044480)
    // pass. An entry that does not split has size 0 and ends here too.
    if (size < 960000) {
      log(LogLevel::Debug, "data_size=%d,%s", size, entry.c_str());
      continue;
    }
    if (size > capacity || VoiceMinutes(entry, ring) < 0 || !entryWithinRing(entry, ring)) {
      log(LogLevel::Warning, "voice index entry beyond the voice memory refused: %s", entry.c_str());
      continue;
    }
    // As yyyymmdd numbers, dates compare in calendar order; the search day itself stays in.
    if (date < searchDate) {
      log(LogLevel::Debug, "data=%d,%s", date, entry.c_str());
      continue;
    }
    const auto text = voiseIndex2List(entry, ring);
    if (!text) continue;
    const std::string wavPath = voiceFolder.empty() ? "" : GetVoiceWaveFilename(voiceFolder, entry, ring).value_or("");
    // The row carries the element's position, not its own: skipped entries leave gaps, and a
    // download needs the position to find the entry again.
    rows.push_back({*text, static_cast<int>(i), wavPath});
  }
  return rows;
}

}  // namespace bx
