#include "desktop/font_warm_up.h"

#include <fontconfig/fontconfig.h>

namespace bx {

// FcInit loads the default configuration once; a later call (Qt's) finds it.
FontConfigWarmUp::FontConfigWarmUp() : reading_([] { FcInit(); }) {}

FontConfigWarmUp::~FontConfigWarmUp() { wait(); }

void FontConfigWarmUp::wait() {
  if (reading_.joinable()) reading_.join();
}

}  // namespace bx
