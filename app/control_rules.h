#pragma once
// The rules that switch the window's controls on and off, apart from when
// the controller applies them. Main thread only.
#include <atomic>
#include <string>
#include <vector>

#include "app/window.h"

namespace bx {

// Every list and download button off; the identity labels cleared and
// Reconnect off too while no instrument is identified. The protocol state
// is read before and again after the lists go off: the receive thread may
// move it meanwhile.
void disableControls(Window& window, const std::atomic<int>& status);

// The voice and dive log lists share one rule: an empty list stays off, and
// switching one on shows the selected row's text in its header.
void enableIndexTable(ScrollView& container, Label& label, TableView& view, const std::vector<std::string>& items,
                      bool enable);

// A download button is shown the first time it is switched on.
void enableButton(Button& button, bool enable);

void setSearchRangeAndReconnectEnabled(Window& window, bool enable);

// The port is open: the power-on picture gives way to the two lists.
void showConnectedLayout(Window& window);

// Identification failed: in place of the lists, the picture and the reason,
// as on the power-on screen, until Reconnect or a replug shows the lists.
void showFailureReason(Window& window, const std::string& reason);

}  // namespace bx
