#pragma once
// An icon read only when it is first drawn or measured: some of the
// toolkit's own icons (the menu bar's overflow arrow) are read from image
// files as their widget is made, which loads every image format plugin
// before the window's first frame, for an icon seldom shown.
#include <QIcon>
#include <functional>

namespace bx {

QIcon deferredIcon(std::function<QIcon()> load);

}  // namespace bx
