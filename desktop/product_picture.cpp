#include "desktop/product_picture.h"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace bx {

namespace {

// One seven-segment digit, 6 wide and 11.5 high, top left at (x, y).
void drawDigit(QPainter& painter, int digit, double x, double y) {
  // Segments a to g, as bits of each digit.
  static const int kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  const double w = 6, h = 5.75, t = 1.2;
  const QRectF segments[7] = {
      {x + t, y, w - 2 * t, t},                  // a: top
      {x + w - t, y + t, t, h - t},              // b: upper right
      {x + w - t, y + h + t / 2, t, h - t},      // c: lower right
      {x + t, y + 2 * h - t / 2, w - 2 * t, t},  // d: bottom
      {x, y + h + t / 2, t, h - t},              // e: lower left
      {x, y + t, t, h - t},                      // f: upper left
      {x + t, y + h - t / 4, w - 2 * t, t},      // g: middle
  };
  for (int i = 0; i < 7; ++i) {
    if (kSegments[digit] & (1 << i)) painter.drawRect(segments[i]);
  }
}

}  // namespace

void paintInstrument(QPainter& painter, const QRectF& rect) {
  // The drawing is made on a 100 x 125 grid and scaled into rect.
  const double scale = std::min(rect.width() / 100.0, rect.height() / 125.0);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(rect.center().x() - 50 * scale, rect.center().y() - 62.5 * scale);
  painter.scale(scale, scale);

  // Strap, above and below the body.
  QLinearGradient strap(30, 0, 70, 0);
  strap.setColorAt(0, QColor(0x25, 0x2b, 0x33));
  strap.setColorAt(0.5, QColor(0x3b, 0x44, 0x50));
  strap.setColorAt(1, QColor(0x25, 0x2b, 0x33));
  painter.setPen(Qt::NoPen);
  painter.setBrush(strap);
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

  // Depth digits "18.3" in seven segments, drawn rather than typeset: the
  // picture is on screen at start-up and a font would have to be loaded.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x7f, 0xe0, 0xc8));
  drawDigit(painter, 1, 31, 44);
  drawDigit(painter, 8, 39.5, 44);
  painter.drawEllipse(QPointF(48.6, 55.2), 0.9, 0.9);
  drawDigit(painter, 3, 51, 44);
  // Metres: a small "m" of three strokes.
  painter.drawRect(QRectF(61, 51.5, 0.9, 4));
  painter.drawRect(QRectF(61, 51.5, 5.5, 0.9));
  painter.drawRect(QRectF(63.3, 51.5, 0.9, 4));
  painter.drawRect(QRectF(65.6, 51.5, 0.9, 4));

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

namespace {

// Paints the icon at the size asked for, when it is asked for: painting a
// set of pixmaps up front would cost more than the rest of the window's set-up.
class InstrumentIconEngine : public QIconEngine {
 public:
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    paintInstrument(*painter, QRectF(rect));
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }
  QIconEngine* clone() const override { return new InstrumentIconEngine; }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    return {QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(64, 64), QSize(128, 128), QSize(256, 256)};
  }
};

}  // namespace

QIcon applicationIcon() { return QIcon(new InstrumentIconEngine); }

namespace {

// The drawing at size (device-independent pixels), on a transparent image
// of as many device pixels as scale asks.
QImage drawInstrument(QSizeF size, qreal scale) {
  QImage image((size * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintInstrument(painter, QRectF(QPointF(0, 0), size));
  return image;
}

}  // namespace

ProductPicture::ProductPicture(QWidget* parent) : QWidget(parent) {
  setMinimumSize(120, 150);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

ProductPicture::~ProductPicture() {
  if (ahead_.valid()) ahead_.wait();
}

// Centred in the widget less a margin, in its proportions, on whole pixels
// of the device: the image is put down as it was drawn.
QRectF ProductPicture::drawingRect() const {
  const QRectF room = QRectF(rect()).adjusted(8, 8, -8, -8);
  const qreal unit = std::max(0.0, std::min(room.width() / 100.0, room.height() / 125.0));
  const qreal scale = devicePixelRatioF();
  const QSizeF size(std::floor(100 * unit * scale) / scale, std::floor(125 * unit * scale) / scale);
  const QPointF corner = room.center() - QPointF(size.width() / 2, size.height() / 2);
  return {QPointF(std::round(corner.x() * scale) / scale, std::round(corner.y() * scale) / scale), size};
}

ProductPicture::Key ProductPicture::keyNow() const {
  const qreal scale = devicePixelRatioF();
  return {(drawingRect().size() * scale).toSize(), scale};
}

void ProductPicture::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (begun_) return;
  begun_ = true;
  const Key key = keyNow();
  if (key.size.isEmpty()) return;
  aheadFor_ = key;
  ahead_ = std::async(std::launch::async, drawInstrument, drawingRect().size(), key.scale);
}

void ProductPicture::paintEvent(QPaintEvent*) {
  const Key key = keyNow();
  if (key.size.isEmpty()) return;
  if (ahead_.valid()) {
    QImage image = ahead_.get();
    if (aheadFor_ == key) {
      drawn_ = std::move(image);
      drawnFor_ = key;
    }
  }
  if (!(drawnFor_ == key) || drawn_.isNull()) {
    drawn_ = drawInstrument(drawingRect().size(), key.scale);
    drawnFor_ = key;
  }
  QPainter painter(this);
  painter.drawImage(drawingRect().topLeft(), drawn_);
}

}  // namespace bx
