// The engine's dive side: the walk of the index load (the history, then one
// block per dive) and the download of one dive.
#include "divelog/dive_transfer.h"
#include "platform/log.h"
#include "protocol/commands.h"
#include "session/link_engine.h"

namespace bx {
void LinkEngine::reloadIndexes() {
  // Awaited as the first load awaits it: a reply that never completes is
  // given up on by the reply watchdog.
  enter(RX_VOICE_INDEX);
  expect(eSERIAL_RX_VOICE_INDEX);
  autoIndexUpdate_ = true;
  listener_.listCleared(TableId::Voice);
  listener_.listCleared(TableId::Log);
  if (!send(cmd::kVoiceIndex)) {
    message(kPowerOff);
    autoIndexUpdate_ = false;
  }
}

void LinkEngine::requestBlock(int logNumber) {
  expect(eSERIAL_RX_LOG_DATA);
  if (!send(cmd::logBlock(logNumber))) postMessage(kPowerOff);
}

void LinkEngine::historyReceived(const std::array<uint8_t, 32>& record) {
  // One record answers one "lh": whatever follows it is no history.
  expect(eSERIAL_RX_RESPONSE);
  if (const DiveIndexWalk::Next first = walk_.history(record)) {
    blockBytes_ = 0;
    requestBlock(*first);
    return;
  }
  if (autoIndexUpdate_) endAutomaticLoad(false);
}

void LinkEngine::blockReceived(const std::vector<uint8_t>& block) {
  if (logTransferMode_ == kLogTransferDownload) {
    diveBlockReceived(block);
  } else {
    walkBlockReceived(block);
  }
}

void LinkEngine::walkBlockReceived(const std::vector<uint8_t>& block) {
  if (!walk_.walking()) {
    log(LogLevel::Warning, "dive log block outside a walk: dropped");
    return;
  }
  const int number = walk_.logNumber();
  // The next block is asked for before this one's row is made: the
  // instrument assembles and sends it meanwhile, so the walk runs at the
  // pace of the link rather than link plus our work per dive.
  const DiveIndexWalk::Next next = walk_.block();
  if (next) requestBlock(*next);
  if (auto row = DiveIndexWalk::rowOf(block, number, searchDate_, paths_.set ? paths_.logFolder : "")) {
    listener_.AddDiveLogIndex(std::move(*row));
  }
  if (!next) endOfWalk();
}

void LinkEngine::endOfWalk() {
  listener_.diveWalkEnded();
  if (autoIndexUpdate_) endAutomaticLoad(true);
}

// The automatic index load ends with the link idle and the controls on; a
// walk that read blocks also closes with "#detail" (an empty history not).
// The closing "#detail" is due before the link turns idle: a download
// pressed on an idle link while it is not yet due would go out ahead of it,
// and every action is held back until its reply is in (or taken as lost).
// Its reply reads as any other response in either state.
void LinkEngine::endAutomaticLoad(bool closingDetail) {
  if (closingDetail) {
    expect(eSERIAL_RX_RESPONSE);
    sendClosingDetail();
  }
  enter(CONNECTED_IDLE);
  autoIndexUpdate_ = false;
}

bool LinkEngine::downloadDive(int logNumber) {
  // A log the instrument no longer holds is refused without a word.
  if (!walk_.holds(logNumber)) return false;
  blockBytes_ = 0;
  expect(eSERIAL_RX_LOG_DATA);
  logTransferMode_ = kLogTransferDownload;
  if (!send(cmd::logBlock(logNumber))) {
    message(kPowerOff);
    autoIndexUpdate_ = false;
    logTransferMode_ = kLogTransferIndex;
    listener_.downloadEnded({Outcome::Log, false, {}, kPowerOff});
  }
  return true;
}

void LinkEngine::diveBlockReceived(const std::vector<uint8_t>& block) {
  // The closing "#detail" is due before the link looks idle: a command sent
  // in between would go out ahead of it, and its reply would be read as
  // that command's answer.
  expect(eSERIAL_RX_RESPONSE);
  sendClosingDetail();
  enter(CONNECTED_IDLE);
  logTransferMode_ = kLogTransferIndex;
  // The save waits for the disk (the file's fsync and rename, its folder's
  // fsync): never on this thread. Its outcome comes back as an event.
  diveSaves_.run([this, block, logFolder = paths_.logFolder]() -> std::function<void()> {
    DiveSaved result = saveDiveBlock(block, logFolder);
    return [this, result = std::move(result)] {
      message(result.message);
      listener_.downloadEnded({Outcome::Log, result.saved, result.saved ? result.path : std::string(),
                               result.saved ? std::string() : result.message});
    };
  });
}

}  // namespace bx
