#pragma once
// The voice index reply ("NNNN(FFF-LLL),entry,...,\r\n") and the voice list
// built from it. Pure apart from the log lines, so the rules can be driven
// with reply bytes alone.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/list_id.h"
#include "voice/voice_index_entry.h"

namespace bx {

using VoiceIndexElements = std::shared_ptr<const std::vector<std::string>>;

struct VoiceIndexReading {
  VoiceIndexElements elements;  // null when the reply was dropped
  VoiceRing ring;               // the ring to use from now on
  int count = 0;                // recordings the header declares
  bool text = false;            // the reply was text (UTF-8) at all
};

// Reads a whole reply; a ring the header declares that no entry could name
// is refused, and the known ring stays.
VoiceIndexReading readVoiceIndexReply(std::string_view bytes, VoiceRing known);

// The rows of the list: entries that name a recording of the voice memory,
// recorded on or after searchDate (yyyymmdd), each with the WAV path its
// download writes below voiceFolder ("" for no folder).
std::vector<ListRow> voiceIndexRows(const VoiceIndexElements& elements, VoiceRing ring, int searchDate,
                                    const std::string& voiceFolder);

}  // namespace bx
