#include "desktop/clip_player.h"

#include <filesystem>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include "desktop/clip_sound.h"
#include "platform/loadable_module.h"
#include "platform/localized.h"
#include "platform/log.h"

namespace bx {

struct QtClipPlayer::Media {
  std::unique_ptr<ClipSound> sound;
  // A sound server lost while playing leaves the player "playing" with a
  // position that no longer moves: checked once a second.
  QTimer watchdog;
  qint64 lastPosition = -1;
  int stalledChecks = 0;
};

namespace {
constexpr int kWatchdogMs = 1000;
constexpr int kStalledChecksToFail = 3;
// A server that went away and came back is met again by Qt's audio layer
// only some seconds later (it tries again 3 s after losing one): a Play
// meanwhile waits for the output that long, and a little more.
constexpr int kOutputRetryMs = 250;
constexpr int kOutputWaitMs = 6000;
}  // namespace

// A Play waiting for the output to open again.
struct QtClipPlayer::OutputWait {
  QTimer retry;
  QElapsedTimer since;
  QUrl clip;
};

namespace {

// Qt Multimedia connects to the sound server once, at its first use, and
// never again when that first try fails: a server started later would stay
// unheard for the rest of the run. So it is first used only once a server
// is there to meet it. The server's socket is where PulseAudio (and the
// PipeWire server speaking its protocol) listen; with an address of another
// kind, or none to be found, Qt is left to look for itself.
enum class SoundServer { Missing, Present, Unknown };

SoundServer soundServer() {
  namespace fs = std::filesystem;
  std::string socket;
  const QString server = qEnvironmentVariable("PULSE_SERVER");
  if (!server.isEmpty()) {
    QString path = server.section(QLatin1Char(' '), 0, 0);
    if (path.startsWith(QLatin1String("unix:"))) path = path.mid(5);
    if (!path.startsWith(QLatin1Char('/'))) return SoundServer::Unknown;  // a network address: not ours to judge
    socket = path.toStdString();
  } else {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return SoundServer::Unknown;
    socket = (runtime + QStringLiteral("/pulse/native")).toStdString();
  }
  std::error_code ec;
  return fs::is_socket(socket, ec) ? SoundServer::Present : SoundServer::Missing;
}

bool g_multimediaTouched = false;

}  // namespace

SoundLibrary* QtClipPlayer::soundLibrary(std::string& error) {
  if (!library_) {
    if (const auto entry = reinterpret_cast<SoundLibraryEntry>(loadableModuleEntry(soundModule_, error)))
      library_ = entry();
  }
  return library_;
}

QtClipPlayer::QtClipPlayer(const ModuleEntryPoint& soundModule) : soundModule_(soundModule) {
  // Qt 6.4 picks GStreamer first on Linux, which plays nothing (and asserts)
  // without its plugin packages; the FFmpeg backend ships with Qt Multimedia
  // itself. Only settable before the first media object of the process.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

QtClipPlayer::~QtClipPlayer() {
  retire();
  retired_.reset();
}

void QtClipPlayer::retire() {
  if (!media_) return;
  // Detached first: its stop must not call back into whoever listens now.
  media_->watchdog.stop();
  media_->sound->detach();
  media_->sound->stop();
  retired_ = std::move(media_);
}

bool QtClipPlayer::fail(const std::string& textId, const std::string& reason, const std::string& shownReason) {
  // The user reads the reason in their language: Qt's own (translated with
  // its tables) is shown, ours are for the log.
  error_ = localized(textId);
  if (!shownReason.empty()) error_ += " (" + shownReason + ")";
  log(LogLevel::Warning, "clip playback: %s: %s", source_.c_str(), reason.empty() ? textId.c_str() : reason.c_str());
  notifyChanged();
  return false;
}

bool QtClipPlayer::play(const std::string& path) {
  stop();
  retired_.reset();
  source_ = path;
  error_.clear();
  const QFileInfo file(QString::fromStdString(path));
  if (path.empty() || !file.isFile()) return fail("clip_play_missing_file", "");
  if (!file.isReadable()) return fail("clip_play_missing_file", "not readable");
  // Loading the module meets no sound server yet: Qt Multimedia looks for
  // one at its first use, below.
  std::string notLoaded;
  if (!soundLibrary(notLoaded)) return fail("clip_play_failed", notLoaded, notLoaded);
  // Without an output (no sound server, no device) the player would wait for
  // one forever: say so instead of starting.
  if (!g_multimediaTouched && soundServer() == SoundServer::Missing)
    return fail("clip_play_no_audio_device", "no sound server is running");
  g_multimediaTouched = true;
  const QUrl clip = QUrl::fromLocalFile(file.absoluteFilePath());
  const std::string closed = startWhenOutputOpens(clip);
  if (closed.empty()) return true;
  if (soundServer() != SoundServer::Present) return fail("clip_play_no_audio_device", closed);
  // The server is there and Qt's audio layer has not met it again yet: the
  // clip starts once it has, or the Play fails after a while. Meanwhile the
  // position is the new clip's (none yet), not the last one's end.
  retire();
  if (!wait_) {
    wait_ = std::make_unique<OutputWait>();
    wait_->retry.setInterval(kOutputRetryMs);
    QObject::connect(&wait_->retry, &QTimer::timeout, [this] {
      const std::string stillClosed = startWhenOutputOpens(wait_->clip);
      if (stillClosed.empty() || wait_->since.elapsed() < kOutputWaitMs) return;
      wait_->retry.stop();
      (void)fail("clip_play_no_audio_device", stillClosed);
    });
  }
  wait_->clip = clip;
  wait_->since.start();
  wait_->retry.start();
  notifyChanged();
  return true;
}

std::string QtClipPlayer::startWhenOutputOpens(const QUrl& clip) {
  // Only after play() has loaded the module.
  SoundLibrary* library = library_;
  const std::string closed = library->openDefaultOutput();
  if (!closed.empty()) return closed;
  if (wait_) wait_->retry.stop();

  // A fresh player per clip: switching the source of a playing one in the
  // FFmpeg backend can lose the new clip's audio while it reports playing.
  // The old one is kept until the next start, as this may run inside one
  // of its own signals.
  retire();
  auto media = std::make_unique<Media>();
  ClipSound::Events events;
  events.changed = [this] { notifyChanged(); };
  events.failed = [this, media = media.get()](const QString& reason) {
    media->sound->stop();
    (void)fail("clip_play_failed", reason.toStdString(), reason.toStdString());
  };
  media->watchdog.setInterval(kWatchdogMs);
  QObject::connect(&media->watchdog, &QTimer::timeout, [this, media = media.get()] {
    if (!media->sound->playing()) {
      media->watchdog.stop();
      return;
    }
    const qint64 position = media->sound->positionMs();
    media->stalledChecks = position == media->lastPosition ? media->stalledChecks + 1 : 0;
    media->lastPosition = position;
    if (media->stalledChecks < kStalledChecksToFail) return;
    media->watchdog.stop();
    media->sound->stop();
    (void)fail("clip_play_failed", "the audio output stopped taking sound");
  });
  media->sound = library->sound(clip, std::move(events));
  media_ = std::move(media);
  media_->watchdog.start();
  media_->sound->play();
  notifyChanged();
  return {};
}

bool QtClipPlayer::waiting() const { return wait_ && wait_->retry.isActive(); }

void QtClipPlayer::stop() {
  if (waiting()) {
    wait_->retry.stop();
    notifyChanged();
  }
  if (media_ && !media_->sound->stopped()) media_->sound->stop();
}

ClipPlayer::State QtClipPlayer::state() const {
  // A Play waiting for its output counts as playing: Stop ends the wait.
  if (waiting()) return State::Playing;
  return media_ && media_->sound->playing() ? State::Playing : State::Stopped;
}

std::int64_t QtClipPlayer::positionMs() const { return media_ ? media_->sound->positionMs() : 0; }

std::int64_t QtClipPlayer::durationMs() const { return media_ ? media_->sound->durationMs() : 0; }

}  // namespace bx
