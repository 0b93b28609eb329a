/*
 * Wraps a loader function in a Qt icon engine whose drawing and size queries all go through
 * icon(), which runs the loader on the first such call and answers from the stored result
 * afterwards.
 */
#include "desktop/deferred_icon.h"

#include <QIconEngine>
#include <QPainter>
#include <memory>

namespace bx {
namespace {

class DeferredIconEngine : public QIconEngine {
 public:
  explicit DeferredIconEngine(std::function<QIcon()> load)
      : shared_(std::make_shared<Shared>(Shared{std::move(load), {}, false})) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return icon().pixmap(size, scale, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon().actualSize(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return icon().availableSizes(mode, state);
  }
  // Asked as the widget takes the icon: answered without reading it.
  bool isNull() override { return false; }
  QString key() const override { return QStringLiteral("bx-deferred"); }
  // Copies share what was read.
  QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

 private:
  struct Shared {
    std::function<QIcon()> load;
    QIcon icon;
    bool loaded;
  };
  const QIcon& icon() {
    if (!shared_->loaded) {
      // Set before the call, so a loader that comes back here gets the still empty icon instead of
      // recursing without end.
      shared_->loaded = true;
      shared_->icon = shared_->load();
      // Not needed again: what the function captured is released now, not with the last copy.
      shared_->load = nullptr;
    }
    return shared_->icon;
  }
  // The default copy in clone() copies this pointer, so a load through one engine serves its
  // clones too.
  std::shared_ptr<Shared> shared_;
};

}  // namespace

// The QIcon takes ownership of the engine.
QIcon deferredIcon(std::function<QIcon()> load) { return QIcon(new DeferredIconEngine(std::move(load))); }

}  // namespace bx
