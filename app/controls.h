#pragma once
// The window's controls as the link, the lists and the batch leave them:
// what is on, what is shown, and the texts that follow the link. Derived in
// one place (controlsFor) and applied in one (ControlsApplier); the parts of
// a front end that mirror a control (a menu entry, a button of the dive
// pane) read these, never the widgets.
#include <optional>
#include <string>

namespace bx {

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

}  // namespace bx
