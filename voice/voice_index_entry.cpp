/*
 * Decodes the texts of the voice index: an entry into its size, date, minutes, list line and WAV
 * path, and the first element into the header. Entries are read in two ways. Size, date and the
 * ring check split at "-" and "_" and need exactly four pieces; minutes, list line and path use
 * fixed character positions and need the minimum length. Block numbers are hexadecimal, and a clip
 * may run past the ring's last block and go on at its first.
 */
#include "voice/voice_index_entry.h"

#include <cstdint>
#include <limits>

#include "logbook/saved_names.h"
#include "platform/log.h"
#include "platform/text.h"

namespace bx {
namespace {

// Block numbers 1000 to 1023 hold no clip data and are taken out of the size. The three values
// depend on each other: 1024 - 1000 = 24.
constexpr int kFirstEmptyBlock = 1000;
constexpr int kEndOfEmptyBlocks = 1024;
constexpr int kEmptyBlockCount = 24;

std::vector<std::string> entryPieces(const std::string& entry) { return SplitAtAny(entry, "-_"); }

// The block span read from the fixed positions, as the minutes rule uses it.
struct FixedSpan {
  std::string startText;
  std::string endText;
  int d;  // end - start
};

// The caller checks the length first: substr throws when its start lies past the end of the text.
FixedSpan fixedSpan(const std::string& entry) {
  FixedSpan span{entry.substr(14, 3), entry.substr(18, 3), 0};
  span.d = HexPrefixValue(span.endText) - HexPrefixValue(span.startText);  // 3 digits each: no overflow
  return span;
}

int minutesOf(const FixedSpan& span, VoiceRing ring) {
  // A span of 99 is 100 blocks: 100 * 8.16 / 60 = 13.6, plus 0.9 is 14.5, cut to 14 minutes.
  // Adding 0.9 rounds up nearly every started minute.
  int64_t blocks = int64_t{span.d} + 1;
  if (span.d < -1) blocks += wrap32(int64_t{ring.last} - ring.first);
  // |blocks| < 2^31, so the truncated result always fits an int.
  return static_cast<int>(wrap32(blocks) * 8.16 / 60.0 + 0.9);
}

// A two-character field for the list text. The list shows plain text, and a
// byte outside printable ASCII (a cut multi-byte character, a control code)
// would not display as anything sensible.
std::string listField(const std::string& entry, size_t at) {
  std::string field = entry.substr(at, 2);
  for (char& ch : field) {
    // Bytes from 0x80 up are caught whether char is signed (below 0x20) or not (above 0x7E).
    if (ch < 0x20 || ch > 0x7E) ch = '?';
  }
  return field;
}

// Both ends are included and the length is not checked here.
bool digitsAt(const std::string& entry, size_t from, size_t to) {
  for (size_t i = from; i <= to; ++i) {
    if (entry[i] < '0' || entry[i] > '9') return false;
  }
  return true;
}

}  // namespace

std::string JoinPieces(const std::vector<std::string>& pieces, char separator) {
  std::string text;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) text += separator;
    text += pieces[i];
  }
  return text;
}

// Reads up to the first character that is no hex digit, so "0FF)" gives 255 and an empty text 0.
// The limit is tested after each digit, which keeps the 64-bit value from overflowing on long
// input.
int HexPrefixValue(std::string_view text) {
  int64_t value = 0;
  for (char ch : text) {
    const int digit = hexDigitValue(ch);
    if (digit < 0) break;
    value = value * 16 + digit;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int>(value);
}

int GetVoiceDataSize(const std::string& entry, VoiceRing ring) {
  const auto pieces = entryPieces(entry);
  if (pieces.size() != 4) {
    log(LogLevel::Debug, "GetVoiceDataSize:%s->%s", entry.c_str(), JoinPieces(pieces).c_str());
    return 0;
  }
  const int start = HexPrefixValue(pieces[2]);
  const int end = HexPrefixValue(pieces[3]);
  int64_t blocks;
  bool acrossEmptyBlocks;
  if (end >= start) {
    // Both ends count. From 3E0 (992) to 40F (1039) are 48 blocks; the span crosses the empty
    // ones, which leaves 24.
    blocks = int64_t{end} - start + 1;
    acrossEmptyBlocks = start < kFirstEmptyBlock && end >= kEndOfEmptyBlocks;
  } else {
    // Wrapped from the ring's last block back to its first.
    blocks = int64_t{end} - start + ring.last - ring.first + 2;
    acrossEmptyBlocks = start < kFirstEmptyBlock || end >= kEndOfEmptyBlocks;
  }
  if (acrossEmptyBlocks) blocks -= kEmptyBlockCount;
  const int size = wrap32(blocks * kVoiceBlockBytes);
  log(LogLevel::Debug, "GetVoiceDataSize:%s:start=%d,end=%d,size=%d", entry.c_str(), start, end, size);
  return size;
}

bool entryWithinRing(const std::string& entry, VoiceRing ring) {
  const auto pieces = entryPieces(entry);
  if (pieces.size() != 4) return false;
  const int start = HexPrefixValue(pieces[2]);
  const int end = HexPrefixValue(pieces[3]);
  // The end may be lower than the start, as in a wrapped clip; each only has to lie in the ring.
  return start >= ring.first && start <= ring.last && end >= ring.first && end <= ring.last;
}

int GetVoiceDataDate(const std::string& entry) {
  const auto pieces = entryPieces(entry);
  if (pieces.size() != 4) {
    log(LogLevel::Debug, "GetVoiceDataDate:%s->%s", entry.c_str(), JoinPieces(pieces).c_str());
    return 0;
  }
  // 240315 becomes 20240315, a number that sorts by date and can be compared with the search date.
  const int date = wrap32(int64_t{leadingDecimal(pieces[0])} + 20000000);
  log(LogLevel::Debug, "GetVoiceDataDate:%s:date=%d", entry.c_str(), date);
  return date;
}

int VoiceMinutes(const std::string& entry, VoiceRing ring) {
  if (entry.size() < kVoiceEntryMinLength) return 0;
  return minutesOf(fixedSpan(entry), ring);
}

std::optional<std::string> voiseIndex2List(const std::string& entry, VoiceRing ring) {
  if (entry.size() < kVoiceEntryMinLength) return std::nullopt;
  const FixedSpan span = fixedSpan(entry);
  log(LogLevel::Debug, "voiseIndex2List:%s,%s,block=%d", span.endText.c_str(), span.startText.c_str(), span.d + 1);
  // "240315-123000-100-163" spans 256 to 355 and reads "2024/03/15 12:30 14min".
  return "20" + listField(entry, 0) + "/" + listField(entry, 2) + "/" + listField(entry, 4) + " " +
         listField(entry, 7) + ":" + listField(entry, 9) + " " + std::to_string(minutesOf(span, ring)) + "min";
}

std::optional<VoiceIndexHeader> ParseVoiceIndexHeader(const std::string& element0) {
  const auto pieces = SplitAtAny(element0, "()-");
  if (pieces.size() < 3) return std::nullopt;
  // The count is hexadecimal like the blocks: "012(000-7CF)" gives 18 entries and the ring 0 to
  // 1999.
  return VoiceIndexHeader{HexPrefixValue(pieces[0]), HexPrefixValue(pieces[1]), HexPrefixValue(pieces[2])};
}

std::optional<std::string> GetVoiceWaveFilename(const std::string& voiceFolder, const std::string& entry,
                                                VoiceRing ring) {
  if (entry.size() < kVoiceEntryMinLength) return std::nullopt;
  // These characters go into a file path, so a "/" or "." sent by the device must not get through.
  if (!digitsAt(entry, 0, 5) || !digitsAt(entry, 7, 10)) {
    log(LogLevel::Warning, "GetVoiceWaveFilename:invalid entry:%s", entry.c_str());
    return std::nullopt;
  }
  return voiceFolder + "/" +
         ClipFileName("20" + entry.substr(0, 2) + "-" + entry.substr(2, 2) + "-" + entry.substr(4, 2) + "_" +
                      entry.substr(7, 2) + "-" + entry.substr(9, 2) + "_" + std::to_string(VoiceMinutes(entry, ring)));
}

}  // namespace bx
