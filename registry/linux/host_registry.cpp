/*
 * Creates the udev-backed registry when BX_WITH_UDEV is set, and returns null in other builds.
 */
#include "registry/host_registry.h"

#if BX_WITH_UDEV
#include "registry/linux/udev_registry.h"
#endif

namespace bx {

std::unique_ptr<UsbRegistry> createHostRegistry([[maybe_unused]] MainLoop& loop) {
#if BX_WITH_UDEV
  return std::make_unique<UdevRegistry>(loop);
#else
  return nullptr;
#endif
}

}  // namespace bx
