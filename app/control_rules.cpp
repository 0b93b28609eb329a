#include "app/control_rules.h"

#include <initializer_list>

#include "protocol/protocol_state.h"

namespace bx {
namespace {

bool unidentified(int status) { return status == SERIAL_PORT_INITIAL || status == SERIAL_DISCONNECTED; }

}  // namespace

void disableControls(Window& window, const std::atomic<int>& status) {
  if (unidentified(status.load())) {
    window.label_type().setText("");
    window.label_version().setText("");
    window.label_serial_number().setText("SN.");
  }
  enableIndexTable(window.tableView_voice_index(), window.label_voice_index(), window.view_voice_index(), {}, false);
  enableIndexTable(window.tableView_log_index(), window.label_log_index(), window.view_log_index(), {}, false);
  enableButton(window.button_download_voice(), false);
  enableButton(window.button_download_log(), false);
  if (unidentified(status.load())) window.button_reconnect().setEnabled(false);
}

void enableIndexTable(ScrollView& container, Label& label, TableView& view, const std::vector<std::string>& items,
                      bool enable) {
  if (enable && container.isHidden()) {
    container.setHidden(false);
    label.setHidden(false);
  }
  view.setEnabled(enable);
  if (!enable) {
    label.setText("");
    return;
  }
  if (items.empty()) {
    view.setEnabled(false);
    return;
  }
  const int row = view.selectedRow();
  if (row >= 0 && static_cast<size_t>(row) < items.size()) {
    label.setText(items[static_cast<size_t>(row)]);
    label.bringForward();
  }
}

void enableButton(Button& button, bool enable) {
  if (enable && button.isHidden()) button.setHidden(false);
  button.setEnabled(enable);
}

void setSearchRangeAndReconnectEnabled(Window& window, bool enable) {
  window.comboBox_index_search_range().setEnabled(enable);
  window.button_reconnect().setEnabled(enable);
}

void showConnectedLayout(Window& window) {
  window.label_poweron_message().setHidden(true);
  window.pictureBox_set_benthovox2().setHidden(true);
  window.label_recorded_voice().setHidden(false);
  window.label_dive_log().setHidden(false);
  window.comboBox_index_search_range().setEnabled(false);
  window.label_com_number().setHidden(true);
}

void showFailureReason(Window& window, const std::string& reason) {
  for (Control* view : std::initializer_list<Control*>{&window.label_recorded_voice(), &window.label_dive_log(),
                                                       &window.tableView_voice_index(), &window.tableView_log_index(),
                                                       &window.label_voice_index(), &window.label_log_index(),
                                                       &window.button_download_voice(), &window.button_download_log()}) {
    view->setHidden(true);
  }
  window.label_poweron_message().setText(reason);
  window.label_poweron_message().setHidden(false);
  window.pictureBox_set_benthovox2().setHidden(false);
}

}  // namespace bx
