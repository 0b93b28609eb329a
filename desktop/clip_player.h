#pragma once
// Playback of saved voice clips. ClipPlayer is the seam the window and its
// tests see; QtClipPlayer plays through Qt Multimedia, in the sound module
// (desktop/clip_sound.h). One player plays one clip at a time: starting
// another stops the first.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>
#include <memory>
#include <string>

#include "desktop/clip_sound.h"

class QUrl;

namespace bx {

class ClipPlayer {
 public:
  enum class State { Stopped, Playing };

  virtual ~ClipPlayer() = default;

  // Starts the WAV file at path from its beginning, stopping whatever plays.
  // False, with errorText() saying why, when it cannot start (no file, no
  // sound output); a failure later also ends in Stopped with errorText().
  // A start may wait a moment for its output, counting as Playing then.
  virtual bool play(const std::string& path) = 0;
  virtual void stop() = 0;

  virtual State state() const = 0;
  virtual std::int64_t positionMs() const = 0;
  virtual std::int64_t durationMs() const = 0;
  virtual std::string source() const = 0;     // the path last asked to play
  virtual std::string errorText() const = 0;  // localised; "" after a good start

  // Called on the main thread after the state, position, duration or error
  // changed.
  // One handler per owner (each playback bar of the window); an empty
  // handler removes the owner's.
  void setChangeHandler(const void* owner, std::function<void()> handler) {
    std::erase_if(changed_, [owner](const auto& h) { return h.first == owner; });
    if (handler) changed_.emplace_back(owner, std::move(handler));
  }

 protected:
  void notifyChanged() {
    // A copy: a handler may remove itself.
    const auto handlers = changed_;
    for (const auto& h : handlers) h.second();
  }

 private:
  std::vector<std::pair<const void*, std::function<void()>>> changed_;
};

// Qt Multimedia (QMediaPlayer with a QAudioOutput on the default output).
// The media objects are made at the first play, so a window that never
// plays never opens the sound server. Construct it before anything else of
// Qt Multimedia: it picks the FFmpeg backend unless QT_MEDIA_BACKEND says
// otherwise, and Qt reads that once per process.
class QtClipPlayer : public ClipPlayer {
 public:
  // soundModule: where the sound comes from (another only in a test).
  explicit QtClipPlayer(const ModuleEntryPoint& soundModule = kSoundModule);
  ~QtClipPlayer() override;

  bool play(const std::string& path) override;
  void stop() override;
  State state() const override;
  std::int64_t positionMs() const override;
  std::int64_t durationMs() const override;
  std::string source() const override { return source_; }
  std::string errorText() const override { return error_; }

 private:
  struct Media;
  struct OutputWait;
  // The sound module, loaded at the first Play; nullptr with error saying why.
  SoundLibrary* soundLibrary(std::string& error);
  // Starts the clip when the default output opens; else why not (for the log).
  std::string startWhenOutputOpens(const QUrl& clip);
  bool waiting() const;
  bool fail(const std::string& textId, const std::string& reason, const std::string& shownReason = "");
  void retire();
  ModuleEntryPoint soundModule_;
  SoundLibrary* library_ = nullptr;
  std::unique_ptr<Media> media_;
  std::unique_ptr<Media> retired_;
  std::unique_ptr<OutputWait> wait_;
  std::string source_;
  std::string error_;
};

}  // namespace bx
