#pragma once
// Our own drawing of the instrument: a wrist unit with its depth display and
// the microphone grille of the voice recorder. It serves as the picture of
// the window while no link is up and as the application icon.
#include <QIcon>
#include <QImage>
#include <QWidget>
#include <future>

class QPainter;

namespace bx {

// Draws the instrument centred in rect, keeping its proportions.
void paintInstrument(QPainter& painter, const QRectF& rect);

QIcon applicationIcon();

// The drawing is made into an image, kept for repaints at the same size.
// The first one is begun on a worker as soon as the widget has its size
// (while the rest of the window is laid out and painted): drawn on the
// main thread it would be the largest part of the first frame, and its
// fills wait for the processor's other cores.
class ProductPicture : public QWidget {
 public:
  explicit ProductPicture(QWidget* parent = nullptr);
  ~ProductPicture() override;
  QSize sizeHint() const override { return {200, 250}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // The drawing's size and scale: what an image is made for.
  struct Key {
    QSize size;
    qreal scale = 0;
    bool operator==(const Key&) const = default;
  };
  Key keyNow() const;
  QRectF drawingRect() const;

  Key drawnFor_;
  QImage drawn_;
  // The first drawing, begun on a worker; taken by the first paint.
  Key aheadFor_;
  std::future<QImage> ahead_;
  bool begun_ = false;
};

}  // namespace bx
