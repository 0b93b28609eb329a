#pragma once
// The Play/Stop control of voice clips with the clip's position, over the
// ClipPlayer seam. The window shows one bar; the voice list and the clip
// markers of the dive pane both play through it, so starting one clip stops
// the other.
#include <QWidget>
#include <string>

class QLabel;
class QPushButton;

namespace bx {

class ClipPlayer;

class PlaybackBar : public QWidget {
 public:
  explicit PlaybackBar(ClipPlayer& player, QWidget* parent = nullptr);
  ~PlaybackBar() override;

  // The clip the button plays; an empty path disables it (clip not saved).
  void setClip(const std::string& wavPath, const std::string& label);
  // setClip, then play it.
  void play(const std::string& wavPath, const std::string& label);

  // "m:ss / m:ss" of the clip playing or last played.
  static QString positionText(std::int64_t positionMs, std::int64_t durationMs);

 private:
  void toggle();
  void refresh();

  ClipPlayer& player_;
  std::string path_;
  QLabel* clip_;
  QPushButton* button_;
  QLabel* position_;
  QLabel* message_;
};

}  // namespace bx
