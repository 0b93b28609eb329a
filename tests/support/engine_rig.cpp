/*
 * Steps a LinkEngine by hand: its hooks answer from plain fields, replies enter through its
 * receive sink, and each step drains the loop so that posted tasks run before the call returns.
 */
#include "support/engine_rig.h"

namespace bx::test {

EngineRig::EngineRig()
    : engine(loop,
             LinkEngine::Hooks{[this](std::string_view command) {
                                 commands.emplace_back(command);
                                 // The command is already recorded here, so a write told to fail
                                 // still shows up in commands.
                                 return writesSucceed;
                               },
                               [this] { return portIsReady; }, [this] { return portIsReady; },
                               [this] { return attached; },
                               [this](std::function<void()> task) { loop.post(std::move(task)); }},
             *this) {}

void EngineRig::tick() {
  engine.timer2Call();
  loop.drain();
}

void EngineRig::reply(const std::string& bytes) {
  engine.receiveSink().textReply(bytes);
  loop.drain();
}

void EngineRig::voiceIndexReply(const std::string& bytes) {
  engine.receiveSink().voiceIndex(bytes);
  loop.drain();
}

void EngineRig::history(const std::array<uint8_t, 32>& record) {
  engine.receiveSink().logHistory(record);
  loop.drain();
}

void EngineRig::block(const std::vector<uint8_t>& bytes) {
  engine.receiveSink().logBlock(bytes);
  loop.drain();
}

// The first two replies each need two ticks before the next command is out, the "#gser" reply only
// one; "vi" is left unanswered for the caller.
void EngineRig::identify() {
  tick();  // "#kind"
  reply("OK BX340CS\r\n");
  tick();
  tick();  // "#detail"
  reply("OK 1.180 a b c d\r\n");
  tick();
  tick();  // "#gser"
  reply("OK a b SN.12345 c\r\n");
  tick();  // "vi"
}

}  // namespace bx::test
