#pragma once
// Our own drawing of the instrument: a wrist unit with its depth display and
// the microphone grille of the voice recorder. It serves as the picture of
// the window while no link is up and as the application icon.
#include <QIcon>
#include <QWidget>

class QPainter;

namespace bx {

// Draws the instrument centred in rect, keeping its proportions.
void paintInstrument(QPainter& painter, const QRectF& rect);

QIcon applicationIcon();

class ProductPicture : public QWidget {
 public:
  explicit ProductPicture(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {200, 250}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace bx
