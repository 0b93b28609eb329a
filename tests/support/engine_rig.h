#pragma once
// The link engine alone: virtual time, commands recorded (and refused on
// demand), frames handed in as the receive thread hands them, and what the
// engine told its front end kept in plain vectors. No port, window or
// controller: a test drives the engine with tables of frames and ticks.
#include <array>
#include <string>
#include <vector>

#include "platform/manual_loop.h"
#include "session/link_engine.h"

namespace bx::test {

class EngineRig : public LinkEngineListener {
 public:
  EngineRig();

  // One driver tick, then the tasks it posted.
  void tick();
  // A text reply read off the port, handled on the main thread.
  void reply(const std::string& bytes);
  void voiceIndexReply(const std::string& bytes);
  void history(const std::array<uint8_t, 32>& record);
  void block(const std::vector<uint8_t>& block);
  // Ticks and answers "#kind", "#detail" and "#gser" as a BX340 does, up to
  // the voice index request.
  void identify();

  std::vector<std::string> commands;
  bool writesSucceed = true;
  bool portIsReady = true;
  bool attached = true;

  std::vector<std::string> messages;
  std::vector<ListRow> voiceRows;
  std::vector<ListRow> logRows;
  std::vector<Outcome> outcomes;
  std::vector<Identity> identities;
  int walksEnded = 0;
  int portsLost = 0;

  ManualLoop loop;
  LinkEngine engine;

 private:
  void eventHandled() override {}
  void message(const std::string& text) override { messages.push_back(text); }
  void listCleared(TableId table) override { (table == TableId::Voice ? voiceRows : logRows).clear(); }
  void UpdateVoiceIndex(std::vector<ListRow> rows) override { voiceRows = std::move(rows); }
  void AddDiveLogIndex(ListRow row) override { logRows.push_back(std::move(row)); }
  void diveWalkEnded() override { ++walksEnded; }
  void downloadEnded(const Outcome& outcome) override { outcomes.push_back(outcome); }
  void identified(const Identity& identity) override { identities.push_back(identity); }
  void portLost() override { ++portsLost; }
};

}  // namespace bx::test
