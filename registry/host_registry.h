#pragma once
// The host's USB device registry, or none when this build has no backend
// for it (then only --port and --simulate find an instrument).
#include <memory>

#include "link/usb_registry.h"
#include "platform/main_loop.h"

namespace bx {

// Notifications of the registry run on loop; destroy it on loop's thread.
std::unique_ptr<UsbRegistry> createHostRegistry(MainLoop& loop);

}  // namespace bx
