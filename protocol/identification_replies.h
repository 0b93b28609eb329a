#pragma once
// Applies the three identification replies ("#kind", "#detail", "#gser") to
// the session: the labels, the protocol state, and a disconnect on a reply
// that does not fit. Called on the receive thread.
#include <string_view>

namespace bx {

class LinkSession;

class IdentificationReplies {
 public:
  explicit IdentificationReplies(LinkSession& session) : c_(session) {}

  void kindReply(std::string_view bytes);
  void detailReply(std::string_view text);
  void gserReply(std::string_view text);

 private:
  void disconnectAndDisable(const char* reasonKey);

  LinkSession& c_;
};

}  // namespace bx
