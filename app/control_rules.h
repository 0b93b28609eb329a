#pragma once
// The window's controls as a pure function of the link's snapshot, the two
// lists and the batch (controlsFor), and the one place that switches them
// (ControlsApplier). Main thread only.
#include <optional>
#include <string>

#include "app/controls.h"
#include "app/window.h"
#include "session/link_snapshot.h"

namespace bx {

struct ListsView {
  int voiceRows = 0;
  int logRows = 0;
  // Dives the instrument's history holds, in range or not: with none there
  // is nothing to download.
  int divesHeld = 0;
  // The selected rows' texts, "" for none: the caption of a list that is on.
  std::string voiceSelection;
  std::string logSelection;
};

struct BatchView {
  bool running = false;
  bool stopRequested = false;
  std::string progressText;  // the count beside the bar, "" for none
};

Controls controlsFor(const LinkSnapshot& link, const ListsView& lists, const BatchView& batch);

// "SN." and the number, as the label and the command line show it.
std::string serialNumberCaption(const std::string& serialNumber);

// Switches the controls that differ from the last ones applied (all of them
// the first time). A list, its caption and a download button are shown the
// first time they come on; a list's caption names the selected row while
// the list is on and is empty while it is off.
class ControlsApplier {
 public:
  explicit ControlsApplier(Window& window) : window_(window) {}
  void apply(const Controls& controls);

 private:
  Window& window_;
  std::optional<Controls> applied_;
};


}  // namespace bx
