#pragma once
// What the link is doing, in one value: the front ends (the window's
// controls, the batch, the command line) read this, never the widgets or
// the engine's own variables.
#include <string>

namespace bx {

enum class LinkPhase {
  NoInstrument,   // no port open yet, or one open and not yet asked
  Identifying,    // "#kind", "#detail", "#gser"
  ReadingVoiceIndex,
  WalkingDives,   // the history and the dive blocks of the index load
  Idle,           // identified, both lists read, nothing in flight
  Downloading,    // a clip (with its wait level) or a dive
  Failed,         // identification or a reply failed; the port may be open
  Gone,           // the instrument went away (pulled, hung up)
};

struct Identity {
  std::string model;         // "BX340" once "#kind" fits
  std::string version;       // the five fields of "#detail"
  std::string serialNumber;  // field 3 of "#gser", without "SN."
  bool operator==(const Identity&) const = default;
};

// The bar of the clip download: shown from the first clip on, as left after
// a failure.
struct ProgressView {
  bool shown = false;
  double percent = 0;
  std::string status;  // a note beside it (a retry under way); "" for none
  bool operator==(const ProgressView&) const = default;
};

struct LinkSnapshot {
  LinkPhase phase = LinkPhase::NoInstrument;
  bool portOpen = false;  // a port is open and its receive thread runs
  // Idle, no reply due (the closing "#detail" answered): a command may go
  // out now.
  bool atRest = false;
  Identity identity;
  // Dives the instrument's history holds, in range or not.
  int divesHeld = 0;
  // The power-on picture has given way to the lists (a port was opened).
  bool listsLayout = false;
  // "Disconnect" is in view: before the first port, and once the
  // instrument went.
  bool disconnectShown = true;
  // The power-on message before the lists are laid out (what the port is
  // doing); after, why identification failed, "" for nothing to show.
  std::string notice;
  ProgressView progress;
  bool operator==(const LinkSnapshot&) const = default;
};

}  // namespace bx
