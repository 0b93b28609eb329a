#pragma once
// What clip playback needs of Qt Multimedia, made by a module of its own
// (libbnthvxdl-sound.so) that is loaded at the first Play: a start-up then
// does not load Qt Multimedia and the twenty-odd libraries it brings, which
// cost a sixth of the time to the first frame. Only Qt types and ours cross
// the seam; the module logs nothing and reports in plain words.
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/loadable_module.h"

namespace bx {

// One clip on one output; it plays from its start at play(). Its events
// may come inside play(), so it is kept where they look for it first.
class ClipSound {
 public:
  struct Events {
    std::function<void()> changed;                    // state, position or duration
    std::function<void(const QString& reason)> failed;  // Qt's reason, in the user's language
  };
  virtual ~ClipSound() = default;
  virtual void play() = 0;
  virtual bool playing() const = 0;
  virtual bool stopped() const = 0;
  virtual std::int64_t positionMs() const = 0;
  virtual std::int64_t durationMs() const = 0;
  virtual void stop() = 0;
  // No event comes after this: for a sound being replaced.
  virtual void detach() = 0;
};

class SoundLibrary {
 public:
  virtual ~SoundLibrary() = default;
  // "" when the default output is there and opens; else why not.
  virtual std::string openDefaultOutput() = 0;
  // The clip on the output last opened, ready to play.
  virtual std::unique_ptr<ClipSound> sound(const QUrl& clip, ClipSound::Events events) = 0;
};

// The module, and its entry: a function returning its SoundLibrary.
inline constexpr ModuleEntryPoint kSoundModule{"libbnthvxdl-sound.so", "bnthvxdl_sound_version", 1,
                                               "bnthvxdl_sound_library"};
using SoundLibraryEntry = SoundLibrary* (*)();

}  // namespace bx
