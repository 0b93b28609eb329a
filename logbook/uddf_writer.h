#pragma once
// One UDDF 3.2.0 logbook document from dives read back from their CSV files
// and the saved voice clips. The document is written piece by piece to a
// sink, one dive at a time, so a logbook of a thousand dives is never held
// in memory as text.
//
// Layout (element order as the schema fixes it):
//   generator: name, type "converter", version, datetime of the export (UTC)
//   diver/owner/equipment/divecomputer: the instrument, only when its model
//              or serial number is known (near the top, where the next
//              export finds it again)
//   mediadata: one audio per saved clip (objectname: its path relative to
//              the UDDF file)
//   profiledata: one repetitiongroup per entry day, in time order, holding
//              one dive per CSV: informationbeforedive (links to the dive
//              computer and to the clips recorded during the dive, the entry
//              date and time as the lists show them, the surface pressure),
//              samples (a waypoint per profile record: depth m, divetime s,
//              temperature K), informationafterdive (greatest and average
//              depth m, duration s, lowest temperature K).
// Numbers are written without the locale and without trailing zeros.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "logbook/dive_csv_reader.h"

namespace bx {

// What the connected instrument (or an earlier export) told; empty when unknown.
struct InstrumentIdentity {
  std::string model;
  std::string serialNumber;
  bool known() const { return !model.empty() || !serialNumber.empty(); }
};

struct UddfClip {
  std::string id;          // from UddfClipId
  std::string objectName;  // path of the WAV relative to the UDDF file
  std::string title;       // the voice list's row text
};

struct UddfDive {
  std::string id;                    // from UddfDiveId
  const DiveCsv* dive = nullptr;     // must have an entry date and time
  std::vector<std::string> clipIds;  // clips recorded during the dive
};

struct UddfLogbook {
  int64_t exportTimeUtc = 0;  // seconds since 1970-01-01 UTC
  InstrumentIdentity instrument;
  std::vector<UddfClip> clips;
  std::vector<UddfDive> dives;  // any order; written by entry time
};

// Receives the document in pieces; false stops the writing (a failed write).
using UddfSink = std::function<bool(std::string_view)>;

// False when the sink refused a piece. Dives without an entry are left out.
bool WriteUddf(const UddfLogbook& logbook, const UddfSink& sink);

// Ids that a re-import recognises: made from the file names, which carry the
// entry date, time and dive time of a dive and the time and length of a clip.
std::string UddfDiveId(std::string_view csvFileName);
std::string UddfClipId(std::string_view wavFileName);

// Text for an XML element or attribute: the five markup characters as
// entities; control characters, bytes that are no UTF-8 and the non-characters
// XML 1.0 forbids as U+FFFD.
void AppendXmlEscaped(std::string& out, std::string_view text);

// The profile records that are samples: the first 504. A file of a profile
// size past the block's room carries more rows, made of the block's header
// bytes; they are no measurement and stay out of the logbook.
inline constexpr int kUddfMaxSamples = 504;

}  // namespace bx
