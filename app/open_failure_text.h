#pragma once
// What the window says when the instrument's port cannot be opened: for no
// permission the udev rule or the dialout group, for a port in use the other
// program or ModemManager, else the general advice; with the OS reason.
#include <string>

#include "link/serial_port.h"

namespace bx {

std::string openFailureMessage(const SerialOpenFailure& failure);

}  // namespace bx
