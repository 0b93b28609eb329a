#pragma once
// What the program remembers of the instruments beside the downloads, so
// that a logbook export made with no instrument attached still names the
// dive computer of every dive. Two small files in the Bnthvxdl folder (the
// parent of the log folder):
//   instruments.txt        one line per instrument met: model, serial
//                          number, firmware, tab-separated; rewritten whole
//                          (written beside and renamed) when an instrument
//                          identifies with something new;
//   dive-instruments.txt   one line per saved dive: its CSV name and the
//                          serial number of the instrument it came from,
//                          appended as each dive is saved (a rewrite per dive
//                          would make a batch of n dives cost n^2); the last
//                          line for a name wins, and a line cut short (no line
//                          end) is not read.
// Device text is stored with tabs, line ends and control bytes replaced, and
// cut to a bounded length, so a reply can never add a line or a field.
#include <string>
#include <unordered_map>
#include <vector>

#include "logbook/uddf_writer.h"

namespace bx {

inline constexpr const char* kInstrumentsFileName = "instruments.txt";
inline constexpr const char* kDiveInstrumentsFileName = "dive-instruments.txt";

struct InstrumentMemory {
  std::vector<InstrumentIdentity> instruments;                // in the order first met
  std::unordered_map<std::string, std::string> diveSerial;    // CSV file name -> serial number
  // The instrument a dive was saved from; nullptr when not known.
  const InstrumentIdentity* instrumentOf(const std::string& csvFileName) const;
};

// The folder the store lives in for a log folder (its parent).
std::string InstrumentStoreFolder(const std::string& logFolder);

// Reads both files of the folder; missing or unreadable files give nothing.
InstrumentMemory ReadInstrumentMemory(const std::string& folder);

// The controller's memory of the instrument attached now. Main thread.
class InstrumentStore {
 public:
  // An instrument has identified; folder is the Bnthvxdl folder. Returns
  // false with error when the file could not be written (logged too).
  bool identified(const std::string& folder, const InstrumentIdentity& instrument);
  // A dive CSV was saved from the instrument identified last.
  bool diveSaved(const std::string& csvPath);

  const InstrumentIdentity& current() const { return current_; }

 private:
  std::string folder_;
  InstrumentIdentity current_;
};

}  // namespace bx
