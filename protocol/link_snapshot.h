#pragma once
// What the link is doing, in one value: the front ends (the window's
// controls, the batch, the command line) read this, never the widgets or
// the protocol's own variables.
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

struct LinkSnapshot {
  LinkPhase phase = LinkPhase::NoInstrument;
  bool portOpen = false;  // a port is open and its receive thread runs
  // Idle, no reply due (the closing "#detail" answered): a command may go
  // out now.
  bool atRest = false;
  Identity identity;
  bool operator==(const LinkSnapshot&) const = default;
};

}  // namespace bx
