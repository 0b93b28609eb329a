/*
 * Draws the instrument with QPainter and uses that one drawing for both the application icon and a
 * widget. paintInstrument() paints back to front on a fixed grid, so later shapes cover the inner
 * ends of earlier ones; applicationIcon() calls it for six pixmap sizes and ProductPicture on each
 * repaint.
 */
#include "platform/qt/product_picture.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

namespace bx {

void paintInstrument(QPainter& painter, const QRectF& rect) {
  // The drawing is made on a 100 x 125 grid and scaled into rect.
  const double scale = std::min(rect.width() / 100.0, rect.height() / 125.0);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Centres the scaled grid: a 256 x 256 rect gives a scale of min(2.56, 2.048) = 2.048, so the
  // picture is 204.8 wide and starts 25.6 from the left.
  painter.translate(rect.center().x() - 50 * scale, rect.center().y() - 62.5 * scale);
  painter.scale(scale, scale);

  // Strap, above and below the body.
  QLinearGradient strap(30, 0, 70, 0);
  strap.setColorAt(0, QColor(0x25, 0x2b, 0x33));
  strap.setColorAt(0.5, QColor(0x3b, 0x44, 0x50));
  strap.setColorAt(1, QColor(0x25, 0x2b, 0x33));
  painter.setPen(Qt::NoPen);
  painter.setBrush(strap);
  // The strap parts end at 30 and start again at 95, while the body covers 22 to 103: the overlap
  // of 8 units hides their inner rounded corners.
  painter.drawRoundedRect(QRectF(31, 0, 38, 30), 4, 4);
  painter.drawRoundedRect(QRectF(31, 95, 38, 30), 4, 4);
  painter.setBrush(QColor(0x1a, 0x1f, 0x25));
  for (double y : {6.0, 14.0, 103.0, 111.0}) painter.drawRoundedRect(QRectF(44, y, 12, 3), 1.5, 1.5);

  // Side buttons.
  painter.setBrush(QColor(0xc8, 0x8a, 0x12));
  painter.drawRoundedRect(QRectF(4, 44, 8, 12), 2, 2);
  painter.drawRoundedRect(QRectF(88, 40, 8, 12), 2, 2);
  painter.drawRoundedRect(QRectF(88, 72, 8, 12), 2, 2);

  // Body.
  QLinearGradient body(0, 20, 0, 105);
  body.setColorAt(0, QColor(0x1c, 0x6e, 0x8c));
  body.setColorAt(1, QColor(0x0b, 0x3a, 0x52));
  painter.setBrush(body);
  painter.setPen(QPen(QColor(0x08, 0x2a, 0x3b), 1.5));
  painter.drawRoundedRect(QRectF(9, 22, 82, 81), 18, 18);

  // Bezel and display.
  QRadialGradient bezel(50, 56, 34);
  bezel.setColorAt(0, QColor(0xe6, 0xec, 0xf0));
  bezel.setColorAt(1, QColor(0x8a, 0x96, 0xa0));
  painter.setBrush(bezel);
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPointF(50, 58), 31, 31);
  painter.setBrush(QColor(0x10, 0x18, 0x1c));
  painter.drawEllipse(QPointF(50, 58), 25, 25);

  // Depth digits and a small profile line on the display.
  painter.setPen(QColor(0x7f, 0xe0, 0xc8));
  QFont digits(QStringLiteral("Sans"));
  // Pixel sizes are in grid units here, since the painter's scale applies to text too: at a scale
  // of 2.048 this is about 27 pixels.
  digits.setPixelSize(13);
  digits.setBold(true);
  painter.setFont(digits);
  painter.drawText(QRectF(28, 40, 44, 16), Qt::AlignCenter, QStringLiteral("18.3"));
  digits.setPixelSize(6);
  // The painter holds its own copy of the font, so a changed size must be set again.
  painter.setFont(digits);
  painter.drawText(QRectF(28, 54, 44, 8), Qt::AlignCenter, QStringLiteral("m"));
  QPainterPath profile;
  profile.moveTo(33, 66);
  profile.lineTo(38, 72);
  profile.lineTo(48, 74);
  profile.lineTo(56, 73);
  profile.lineTo(62, 69);
  profile.lineTo(67, 66);
  painter.setPen(QPen(QColor(0x4f, 0xb3, 0xe8), 1.4));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(profile);

  // Microphone grille under the display.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x06, 0x22, 0x30));
  for (int i = 0; i < 5; ++i) painter.drawEllipse(QPointF(40 + i * 5, 96), 1.3, 1.3);

  painter.restore();
}

QIcon applicationIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256}) {
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, and the picture fills only four fifths of a square's
    // width.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintInstrument(painter, QRectF(0, 0, size, size));
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

ProductPicture::ProductPicture(QWidget* parent) : QWidget(parent) {
  // The same 4:5 shape as the grid. Less the 8 pixel margins this leaves 104 x 134, a scale of
  // 1.04.
  setMinimumSize(120, 150);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ProductPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintInstrument(painter, QRectF(rect()).adjusted(8, 8, -8, -8));
}

}  // namespace bx
