// The sound module: ClipSound and SoundLibrary over Qt Multimedia.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QAudioSink>
#include <QMediaDevices>
#include <QMediaPlayer>

#include "desktop/clip_sound.h"

namespace bx {
namespace {

class QtClipSound : public ClipSound {
 public:
  QtClipSound(const QAudioDevice& device, const QUrl& clip, Events events) : clip_(clip) {
    player_.setAudioOutput(&output_);
    QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, [changed = events.changed] { changed(); });
    QObject::connect(&player_, &QMediaPlayer::positionChanged, [changed = events.changed] { changed(); });
    QObject::connect(&player_, &QMediaPlayer::durationChanged, [changed = events.changed] { changed(); });
    QObject::connect(&player_, &QMediaPlayer::errorOccurred,
                     [failed = std::move(events.failed)](QMediaPlayer::Error, const QString& reason) { failed(reason); });
    output_.setDevice(device);
  }
  void play() override {
    player_.setSource(clip_);
    player_.play();
  }
  bool playing() const override { return player_.playbackState() == QMediaPlayer::PlayingState; }
  bool stopped() const override { return player_.playbackState() == QMediaPlayer::StoppedState; }
  std::int64_t positionMs() const override { return player_.position(); }
  std::int64_t durationMs() const override { return player_.duration(); }
  void stop() override { player_.stop(); }
  void detach() override { player_.disconnect(); }

 private:
  QUrl clip_;
  QAudioOutput output_;
  QMediaPlayer player_;
};

class QtSoundLibrary : public SoundLibrary {
 public:
  std::string openDefaultOutput() override {
    device_ = QMediaDevices::defaultAudioOutput();
    if (device_.isNull()) return "no audio output device";
    // The device list outlives a sound server that went away, and the media
    // backend then writes to a stream that never opened (a crash in Qt 6.4's
    // FFmpeg backend): open one here first and stop if that fails.
    QAudioSink probe(device_, device_.preferredFormat());
    QIODevice* stream = probe.start();
    const bool opened = stream != nullptr && probe.error() == QAudio::NoError;
    probe.stop();
    return opened ? std::string() : "the audio output does not open";
  }
  std::unique_ptr<ClipSound> sound(const QUrl& clip, ClipSound::Events events) override {
    return std::make_unique<QtClipSound>(device_, clip, std::move(events));
  }

 private:
  QAudioDevice device_;
};

}  // namespace
}  // namespace bx

extern "C" {
__attribute__((visibility("default"))) extern const int bnthvxdl_sound_version;
const int bnthvxdl_sound_version = bx::kSoundModule.version;

__attribute__((visibility("default"))) bx::SoundLibrary* bnthvxdl_sound_library() {
  // Never destroyed: a device handle is not for the program's exit.
  static bx::QtSoundLibrary* const library = new bx::QtSoundLibrary;
  return library;
}
}
