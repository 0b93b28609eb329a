/*
 * Gives the application one visible focus mark by wrapping its style in a proxy that paints a
 * rounded ring in the palette's highlight colour. The ring replaces the style's plain focus
 * rectangle, and is painted over push buttons and combo boxes once the base style has drawn them.
 * Installing it checks the running style first, so a repeated call leaves one layer.
 */
#include "desktop/focus_style.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

#include "desktop/deferred_icon.h"

namespace bx {
namespace {

constexpr int kRingWidth = 2;

class FocusStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    // The base is not called here: the ring stands in for the platform's own mark.
    if (element == PE_FrameFocusRect) {
      ring(option, painter, option->rect);
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton && (option->state & State_HasFocus)) ring(option, painter, option->rect);
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ComboBox && (option->state & State_HasFocus)) ring(option, painter, option->rect);
  }

  // The menu bar's overflow arrows are read when first drawn, not as the
  // menu bar is made (see deferred_icon.h).
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
    if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
      return QProxyStyle::standardIcon(icon, option, widget);
    // The icon may be made after this call has returned, so style and widget are held by QPointer
    // and the option, valid only during the call, is not kept.
    return deferredIcon([base = QPointer<QStyle>(baseStyle()), icon, widget = QPointer<const QWidget>(widget)] {
      return base ? base->standardIcon(icon, nullptr, widget) : QIcon();
    });
  }

 private:
  static void ring(const QStyleOption* option, QPainter* painter, const QRect& rect) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(option->palette.color(QPalette::Highlight), kRingWidth));
    painter->setBrush(Qt::NoBrush);
    // A pen straddles its path, so half its width is taken off each side: a 100 x 30 control gets
    // a 98 x 28 path and the 2 wide stroke ends at its edge.
    const qreal inset = kRingWidth / 2.0;
    painter->drawRoundedRect(QRectF(rect).adjusted(inset, inset, -inset, -inset), 3, 3);
    painter->restore();
  }
};

}  // namespace

void installFocusStyle() {
  // The base is made anew from the current style's name, so the proxy does not depend on the
  // object that setStyle replaces.
  if (dynamic_cast<FocusStyle*>(QApplication::style())) return;
  // The proxy takes the current style over and keeps its look otherwise.
  QApplication::setStyle(new FocusStyle(QApplication::style()->name()));
}

}  // namespace bx
