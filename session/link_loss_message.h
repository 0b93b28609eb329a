#pragma once
// What the user is told when the link to the instrument goes: which step it
// cut short, and to plug the instrument in again. Decided from the protocol
// state at the moment of the loss, before the engine resets it.
#include <string>

namespace bx {

enum class LinkLossPhase { Idle, Identification, VoiceIndex, DiveWalk, Download };

// status, receiveType and logTransferMode are the link engine's values;
// voiceTransfer: a clip's bytes are coming (or a retry waits for them).
LinkLossPhase LinkLossPhaseOf(int status, int receiveType, int logTransferMode, bool voiceTransfer);

// The text id for the phase; empty for Idle (the window shows it is
// disconnected, and the user unplugged it, most likely on purpose).
std::string LinkLossMessageId(LinkLossPhase phase);

}  // namespace bx
