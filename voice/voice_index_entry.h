#pragma once
// Rules for one element of the instrument's voice index reply: its byte size,
// date, length in minutes, list text and WAV file name. Pure functions; the
// ring bounds of the voice memory are passed in by the caller.
//
// An entry reads "YYMMDD_HHMMxx-SSS-EEE": date, time, two unused characters,
// start and end block in hexadecimal. Positions are byte offsets; a
// well-formed entry is ASCII.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace bx {

inline constexpr int kVoiceBlockBytes = 130560;   // 8.16 s of 8 kHz 16-bit mono
inline constexpr int kVoiceEntryMinLength = 21;

// First and last block of the voice memory ring, both inclusive.
struct VoiceRing {
  int first = 2;
  int last = 1959;
};

// An entry names its blocks in three hexadecimal digits: a ring past them,
// or one whose last block comes before its first, names no voice memory.
inline constexpr int kHighestVoiceBlock = 0xFFF;
constexpr bool isNameableRing(VoiceRing ring) {
  return ring.first >= 0 && ring.first <= ring.last && ring.last <= kHighestVoiceBlock;
}
// True when both blocks the entry names lie in the ring.
bool entryWithinRing(const std::string& entry, VoiceRing ring);

// The pieces again with `separator` between them, as the log lines show them.
std::string JoinPieces(const std::vector<std::string>& pieces, char separator = ',');

// Leading hexadecimal digits as a number (no digits: 0; saturates at INT32_MAX).
int HexPrefixValue(std::string_view text);

// Byte count of the recording (0 when the entry does not split into 4 pieces
// at "-" and "_"). Runs across blocks 1000..1023 lose those 24 empty blocks.
int GetVoiceDataSize(const std::string& entry, VoiceRing ring);
// yyyymmdd of the recording, or 0 when the entry does not split into 4 pieces.
int GetVoiceDataDate(const std::string& entry);
// Length in minutes shown in the list and in the WAV name (counts the empty
// blocks, unlike the size). 0 for an entry shorter than 21 characters.
int VoiceMinutes(const std::string& entry, VoiceRing ring);
// "20YY/MM/DD HH:MM <minutes>min", or nullopt for an entry shorter than 21
// characters.
std::optional<std::string> voiseIndex2List(const std::string& entry, VoiceRing ring);

// Element 0 of the reply, "NNNN(FFF-LLL)": recording count and ring bounds,
// all hexadecimal. nullopt when it splits into fewer than 3 pieces.
struct VoiceIndexHeader {
  int count;
  int first;
  int last;
};
std::optional<VoiceIndexHeader> ParseVoiceIndexHeader(const std::string& element0);

// "<voiceFolder>/20YY-MM-DD_HH-MM_<minutes>_voice.wav". nullopt when the entry
// is shorter than 21 characters or its date and time characters are not all
// ASCII digits: those characters come from the instrument and become part of
// a path, so nothing but digits may pass.
std::optional<std::string> GetVoiceWaveFilename(const std::string& voiceFolder, const std::string& entry,
                                                VoiceRing ring);

}  // namespace bx
