/*
 * Plays one audio file at a time through Qt Multimedia and reports changes through
 * notifyChanged(). play() checks the file and the output device before it builds the player, which
 * later calls reuse. Failed checks and errors the player signals both end in fail(), which sets
 * the error text and notifies.
 */
#include "platform/qt/clip_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

#include "platform/localized.h"
#include "platform/log.h"

namespace bx {

// The player uses the output, so the output is declared first: members are destroyed in reverse
// order and the player goes before it.
struct QtClipPlayer::Media {
  QAudioOutput output;
  QMediaPlayer player;
};

QtClipPlayer::QtClipPlayer() = default;

QtClipPlayer::~QtClipPlayer() {
  if (media_) {
    // Detached first: a stop while being destroyed must not call back into
    // a window that is going away.
    media_->player.disconnect();
    media_->player.stop();
  }
}

// Returns false so that play() can hand the result straight on. The reason is appended
// untranslated, in brackets after the localized text.
bool QtClipPlayer::fail(const std::string& textId, const std::string& reason) {
  error_ = localized(textId);
  if (!reason.empty()) error_ += " (" + reason + ")";
  log("clip playback: %s: %s", source_.c_str(), reason.empty() ? textId.c_str() : reason.c_str());
  notifyChanged();
  return false;
}

bool QtClipPlayer::play(const std::string& path) {
  // Stopped before source_ and error_ change, so a notification sent during the stop still sees
  // the old clip's values.
  stop();
  source_ = path;
  error_.clear();
  const QFileInfo file(QString::fromStdString(path));
  if (path.empty() || !file.isFile()) return fail("clip_play_missing_file", "");
  if (!file.isReadable()) return fail("clip_play_missing_file", "not readable");
  // Without an output (no sound server, no device) the player would wait for
  // one forever: say so instead of starting.
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return fail("clip_play_no_audio_device", "no audio output device");

  if (!media_) {
    media_ = std::make_unique<Media>();
    media_->player.setAudioOutput(&media_->output);
    // Connected once, when the media is built: connecting on each play would multiply the
    // notifications.
    QObject::connect(&media_->player, &QMediaPlayer::playbackStateChanged, [this] { notifyChanged(); });
    QObject::connect(&media_->player, &QMediaPlayer::positionChanged, [this] { notifyChanged(); });
    QObject::connect(&media_->player, &QMediaPlayer::durationChanged, [this] { notifyChanged(); });
    QObject::connect(&media_->player, &QMediaPlayer::errorOccurred,
                     [this](QMediaPlayer::Error, const QString& reason) {
                       // Stopped before the error is announced, so that state() no longer reads
                       // Playing when listeners look.
                       media_->player.stop();
                       (void)fail("clip_play_failed", reason.toStdString());
                     });
  }
  media_->output.setDevice(device);
  media_->player.setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
  media_->player.play();
  notifyChanged();
  return true;
}

void QtClipPlayer::stop() {
  if (media_ && media_->player.playbackState() != QMediaPlayer::StoppedState) media_->player.stop();
}

ClipPlayer::State QtClipPlayer::state() const {
  // A paused player counts as stopped.
  return media_ && media_->player.playbackState() == QMediaPlayer::PlayingState ? State::Playing : State::Stopped;
}

std::int64_t QtClipPlayer::positionMs() const { return media_ ? media_->player.position() : 0; }

std::int64_t QtClipPlayer::durationMs() const { return media_ ? media_->player.duration() : 0; }

}  // namespace bx
