/*
 * Shows one clip's play button, label and position, and passes clicks on to a ClipPlayer it does
 * not own. The bar keeps only the path it was given; the rest is read back from the player in
 * refresh, which runs after each action and whenever the player reports a change. As the player
 * can be shared, refresh compares the player's source with path_ before showing a position or an
 * error.
 */
#include "desktop/playback_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "platform/localized.h"
#include "desktop/clip_player.h"
#include "desktop/ui_text.h"

namespace bx {
namespace {

QString minutesSeconds(std::int64_t ms) {
  // Negative times count as zero and part seconds are cut off: 65900 ms gives 65 seconds, shown as
  // "1:05".
  const std::int64_t seconds = ms < 0 ? 0 : ms / 1000;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

PlaybackBar::PlaybackBar(ClipPlayer& player, QWidget* parent)
    : QWidget(parent),
      player_(player),
      clip_(plainLabel("playback_clip", this)),
      button_(new QPushButton(this)),
      position_(plainLabel("playback_position", this)),
      message_(plainLabel("playback_message", this)) {
  setObjectName(QStringLiteral("playback_bar"));
  button_->setObjectName(QStringLiteral("button_play_clip"));
  // Read as its value ("0:01 / 1:05"), the caption as its description.
  position_->setAccessibleDescription(uiText("playback_position_name"));
  message_->setWordWrap(true);
  message_->hide();

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(button_);
  // The note takes the clip's place in the row while it shows: a line of
  // its own would push the chart under the bar down and up again.
  row->addWidget(clip_, 1);
  row->addWidget(message_, 1);
  row->addWidget(position_);

  QObject::connect(button_, &QPushButton::clicked, this, [this] { toggle(); });
  // Registered under this bar's address, which the destructor uses to take it back.
  player_.setChangeHandler(this, [this] { refresh(); });
  refresh();
}

// The handler captures this bar, so it must be gone before the bar is; the player therefore has to
// outlive the bar.
PlaybackBar::~PlaybackBar() { player_.setChangeHandler(this, {}); }

void PlaybackBar::setClip(const std::string& wavPath, const std::string& label) {
  // Setting the same path again lets the clip play on; a different one stops whatever the player
  // is playing.
  if (wavPath != path_ && player_.state() == ClipPlayer::State::Playing) player_.stop();
  path_ = wavPath;
  clip_->setText(outsideText(label));
  message_->hide();
  refresh();
}

void PlaybackBar::play(const std::string& wavPath, const std::string& label) {
  setClip(wavPath, label);
  // With an empty path nothing starts. The result is ignored because refresh fetches the player's
  // error text.
  if (!path_.empty()) (void)player_.play(path_);
  refresh();
}

void PlaybackBar::toggle() {
  // Stops any clip that is playing, even if its source is not path_.
  if (player_.state() == ClipPlayer::State::Playing) {
    player_.stop();
  } else if (!path_.empty()) {
    (void)player_.play(path_);
  }
  refresh();
}

QString PlaybackBar::positionText(std::int64_t positionMs, std::int64_t durationMs) {
  return minutesSeconds(positionMs) + QStringLiteral(" / ") + minutesSeconds(durationMs);
}

void PlaybackBar::refresh() {
  const bool playing = player_.state() == ClipPlayer::State::Playing;
  // When the player holds another clip, the position reads 0:00 / 0:00 and its error is not shown
  // here.
  const bool ours = !path_.empty() && player_.source() == path_;
  button_->setText(uiText(playing ? "playback_stop" : "playback_play"));
  button_->setAccessibleName(button_->text());
  // Stays enabled during playback even without a path, so that the sound can be stopped.
  button_->setEnabled(playing || !path_.empty());
  button_->setToolTip(path_.empty() ? uiText("playback_not_saved") : QString());
  position_->setText(ours ? positionText(player_.positionMs(), player_.durationMs()) : positionText(0, 0));
  const std::string error = ours ? player_.errorText() : std::string();
  message_->setText(QString::fromStdString(error));
  // Exactly one of the note and the clip label is visible, as they share a place in the row.
  message_->setVisible(!error.empty());
  clip_->setVisible(error.empty());
}

}  // namespace bx
