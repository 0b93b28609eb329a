#pragma once
// One UDDF 3.2.0 logbook document from dives read back from their CSV files
// and the saved voice clips. The document is written piece by piece to a
// sink, one dive at a time, so a logbook of a thousand dives is never held
// in memory as text.
//
// Layout (the schema's element order inside each element; the top level is
// an xs:all, so gasdefinitions may come last, once every dive is written):
//   generator: name, type "converter", version, datetime of the export (UTC)
//   diver/owner/equipment/divecomputer: one per instrument known (model,
//              serial number, firmware in its notes), near the top, where
//              the next export finds them again
//   mediadata: one audio per saved clip (objectname: its path relative to
//              the UDDF file)
//   profiledata: one repetitiongroup per entry day, in time order, holding
//              one dive per CSV: informationbeforedive (links to the dive
//              computer that recorded it and to the clips recorded during
//              the dive, the entry date and time as the lists show them,
//              the surface pressure Pa), samples (a waypoint per profile
//              record: alarms, depth m, divetime s, a switchmix where the
//              record's O2 percentage changes, tank pressure Pa,
//              temperature K; the last one carries the dive's cns and otu),
//              tankdata (the mix breathed first, the first and last tank
//              pressure), informationafterdive (greatest and average depth
//              m, duration s, lowest temperature K, a dive-computer
//              malfunction when the instrument says so, the warning words
//              UDDF has no alarm value for, in notes)
//   gasdefinitions: one mix per O2 percentage the dives breathed (o2 and n2
//              as fractions)
// Numbers are written without the locale and without trailing zeros.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logbook/dive_csv_reader.h"

namespace bx {

// What the connected instrument (or an earlier export) told; empty when unknown.
struct InstrumentIdentity {
  std::string model;
  std::string serialNumber;
  std::string firmware;  // the version text the window shows
  bool known() const { return !model.empty() || !serialNumber.empty(); }
  bool operator==(const InstrumentIdentity&) const = default;
};

// The id of the instrument's dive computer element: from its serial number,
// so that two instruments stay two dive computers and the next export names
// each the same.
std::string UddfDiveComputerId(const InstrumentIdentity& instrument);

struct UddfClip {
  std::string id;          // from UddfClipId
  std::string objectName;  // path of the WAV relative to the UDDF file
  std::string title;       // the voice list's row text
};

struct UddfDive {
  std::string id;                    // from UddfDiveId
  const DiveCsv* dive = nullptr;     // must have an entry date and time
  std::vector<std::string> clipIds;  // clips recorded during the dive
  std::string diveComputerId;        // the instrument that recorded it; empty when unknown
};

struct UddfLogbook {
  int64_t exportTimeUtc = 0;  // seconds since 1970-01-01 UTC
  std::vector<InstrumentIdentity> instruments;
  std::vector<UddfClip> clips;
  std::vector<UddfDive> dives;  // any order; written by entry time
};

// Receives the document in pieces; false stops the writing (a failed write).
using UddfSink = std::function<bool(std::string_view)>;

// False when the sink refused a piece. Dives without an entry are left out.
bool WriteUddf(const UddfLogbook& logbook, const UddfSink& sink);

// The same document one dive at a time, for a logbook that is never held in
// memory: begin, then each dive in entry order (a dive out of order still
// makes a valid document: its day gets a group of its own), then finish.
// Every call returns false once the sink has refused a piece.
class UddfStreamWriter {
 public:
  explicit UddfStreamWriter(UddfSink sink);
  ~UddfStreamWriter();
  UddfStreamWriter(const UddfStreamWriter&) = delete;
  UddfStreamWriter& operator=(const UddfStreamWriter&) = delete;

  bool begin(int64_t exportTimeUtc, const std::vector<InstrumentIdentity>& instruments,
             const std::vector<UddfClip>& clips);
  // A dive without an entry date and time is left out (true).
  bool dive(const UddfDive& dive);
  bool finish();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Ids that a re-import recognises: made from the file names, which carry the
// entry date, time and dive time of a dive and the time and length of a clip.
std::string UddfDiveId(std::string_view csvFileName);
std::string UddfClipId(std::string_view wavFileName);

// Text for an XML element or attribute: the five markup characters as
// entities; control characters, bytes that are no UTF-8 and the non-characters
// XML 1.0 forbids as U+FFFD.
void AppendXmlEscaped(std::string& out, std::string_view text);
// The same replacements without the entities: the text a parser reads back.
std::string XmlCharacters(std::string_view text);

// The profile records that are samples: the first 504. A file of a profile
// size past the block's room carries more rows, made of the block's header
// bytes; they are no measurement and stay out of the logbook.
inline constexpr int kUddfMaxSamples = 504;

}  // namespace bx
