/*
 * Turns the link's raw state values into a phase, and a phase into a text id. Both functions
 * depend on their arguments alone, and in the first the order of the tests decides: the first
 * match wins.
 */
#include "session/link_loss_message.h"

#include "protocol/link_state.h"

namespace bx {

LinkLossPhase LinkLossPhaseOf(int status, int receiveType, int logTransferMode, bool voiceTransfer) {
  // Must come before the dive walk test: a dive download also expects eSERIAL_RX_LOG_DATA, and
  // only logTransferMode tells it from a walk.
  if (voiceTransfer || status == TRY_RX_VOICE_WAIT || status == TX_VOICE_DOWNLOAD ||
      receiveType == eSERIAL_RX_VOICE_DATA || logTransferMode == kLogTransferDownload) {
    return LinkLossPhase::Download;
  }
  // The range test relies on the enum keeping the identification states contiguous, from
  // TRY_CONNECT_RX_KIND to TRY_CONNECT_RX_GSER.
  if (status >= TRY_CONNECT_RX_KIND && status <= TRY_CONNECT_RX_GSER) return LinkLossPhase::Identification;
  if (status == TX_VOICE_INDEX || status == RX_VOICE_INDEX || receiveType == eSERIAL_RX_VOICE_INDEX) {
    return LinkLossPhase::VoiceIndex;
  }
  if (status == TX_LOG_HISTORY || status == RX_LOG_HISTORY || receiveType == eSERIAL_RX_LOG_HISTORY ||
      receiveType == eSERIAL_RX_LOG_DATA) {
    return LinkLossPhase::DiveWalk;
  }
  return LinkLossPhase::Idle;
}

std::string LinkLossMessageId(LinkLossPhase phase) {
  switch (phase) {
    case LinkLossPhase::Identification:
      return "link_lost_identification";
    case LinkLossPhase::VoiceIndex:
      return "link_lost_voice_index";
    case LinkLossPhase::DiveWalk:
      return "link_lost_dive_walk";
    case LinkLossPhase::Download:
      return "link_lost_download";
    case LinkLossPhase::Idle:
      // Leaves the switch for the empty id below, which a value outside the enum gets too.
      break;
  }
  return {};
}

}  // namespace bx
