#pragma once
// The voice index reply and the voice list built from it.
#include <string_view>

namespace bx {

class LinkSession;

class VoiceIndex {
 public:
  explicit VoiceIndex(LinkSession& session) : c_(session) {}

  // Receive thread: the whole collected reply.
  void replyReceived(std::string_view bytes);
  // Any thread: the list is rebuilt on the main thread.
  void UpdateVoiceIndex();
  // Main thread: rebuilds items_voice_index from the last reply.
  void rebuildList();

 private:
  LinkSession& c_;
};

}  // namespace bx
