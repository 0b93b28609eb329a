#pragma once
// What a download came to, for front ends that wait on it (the batch, the
// command line), and the user actions that wait for the link.
#include <string>

namespace bx {

struct Outcome {
  enum Kind { Voice, Log } kind = Voice;
  bool saved = false;
  std::string path;  // the file written, when saved
  // Why it was not saved, as the user is told (with what the operating
  // system said, when it said something); "" when no reason was given.
  std::string reason;
};

// The user actions that wait while the link is not at rest, each under its
// own name: pressed again it keeps its place, another one queues behind.
enum class WaitingAction { Reconnect, SearchRange, DownloadVoice, DownloadLog, Batch };

}  // namespace bx
