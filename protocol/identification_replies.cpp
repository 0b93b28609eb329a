/*
 * Applies the parsed identification replies to the link. An accepted reply stores its identity
 * field and sets the status from which the driver tick takes the next step; a refused one goes
 * through disconnectAndDisable.
 */
#include "protocol/identification_replies.h"

#include "platform/localized.h"
#include "platform/log.h"
#include "protocol/identification.h"
#include "protocol/link_session.h"

namespace bx {

// The status already reads disconnected when linkFailed runs.
void IdentificationReplies::disconnectAndDisable(const char* reasonKey) {
  c_.state().g_serial_port_status.store(SERIAL_DISCONNECTED);
  c_.linkFailed(reasonKey);
}

void IdentificationReplies::kindReply(std::string_view bytes) {
  if (kindReplyMatches(bytes)) {
    c_.setIdentity(IdentityField::Model, "BX340");
    c_.state().g_serial_port_status.store(TRY_CONNECT_KIND_OK);
    return;
  }
  disconnectAndDisable("target_model_error");
  c_.postMessageBox(localized("target_model_error"));
}

void IdentificationReplies::detailReply(std::string_view text) {
  SharedState& s = c_.state();
  // Cleared before parsing, so that a refused reply or a version below 1.175 cannot leave an
  // earlier 1 standing.
  s.g_voice_ack_mode.store(0);
  const DetailResult result = parseDetailReply(text);
  // Zero fields means the reply was not text or held nothing visible.
  if (result.fieldCount == 0) {
    disconnectAndDisable("link_bad_reply");
    log(LogLevel::Warning, "values.count 0. disconnect.");
    return;
  }
  if (!result.accepted) {
    disconnectAndDisable("link_bad_reply");
    log(LogLevel::Warning, "values.count %ld. disconnect.", result.fieldCount);
    return;
  }
  c_.setIdentity(IdentityField::Version, result.versionLabel);
  if (result.ackMode) s.g_voice_ack_mode.store(1);
  s.g_serial_port_status.store(TRY_CONNECT_DETAIL_OK);
}

void IdentificationReplies::gserReply(std::string_view text) {
  SharedState& s = c_.state();
  const GserResult result = parseGserReply(text);
  if (!result.accepted) {
    disconnectAndDisable("link_bad_reply");
    return;
  }
  c_.setIdentity(IdentityField::SerialNumber, result.serialNumber);
  // The tick sets this flag when it starts identification and clears it after a failed write.
  // linkChanged is called here only when the link goes straight to idle.
  if (s.g_auto_index_update.load() == 1) {
    s.g_serial_port_status.store(TX_VOICE_INDEX);
  } else {
    s.g_serial_port_status.store(CONNECTED_IDLE);
    c_.linkChanged();
  }
}

}  // namespace bx
