#pragma once
// The window's controls as a pure function of the link's snapshot, the two
// lists and the batch (controlsFor), and the one place that switches them
// (ControlsApplier). Main thread only.
#include <optional>
#include <string>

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

struct Controls {
  bool reconnect = false;
  // nullopt: as it was left (after a failure the range is not switched).
  std::optional<bool> searchRange = false;
  bool voiceList = false;
  bool logList = false;
  // A list is shown once it is on, or once a load that read rows into it
  // failed or lost the link: both lists stay in view, switched off. Once
  // shown, a list stays.
  bool voiceListShown = false;
  bool logListShown = false;
  bool downloadVoice = false;
  bool downloadLog = false;
  bool downloadAllVoice = false;
  bool downloadAllLog = false;
  bool stopBatch = false;
  bool batchShown = false;  // Stop and the count beside the progress bar
  std::string voiceCaption;
  std::string logCaption;
  // The layout: the power-on picture and its message until a port opens,
  // then the lists' captions; the message comes back with the reason of a
  // failure. "Disconnect" before the first port and once the instrument went.
  bool pictureShown = true;
  bool noticeShown = true;
  std::string notice;
  bool captionsShown = false;
  bool disconnectShown = true;
  // The bar of the clip download (a batch's dives count on it too).
  bool progressShown = false;
  double progress = 0;
  std::string progressStatus;
  std::string batchProgress;
  // The identity labels as shown.
  std::string model;
  std::string version;
  std::string serialNumber;
  bool operator==(const Controls&) const = default;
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
