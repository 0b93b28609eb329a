#pragma once
// A window without a toolkit: every control keeps its state, readable
// through the Window interface, and messages are recorded and answered at
// once. Tests assert on it; the console front end builds on it.
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"

namespace bx {

class RecordingWindow : public Window {
 public:
  RecordingWindow();
  ~RecordingWindow() override;
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;

  void setDelegate(WindowDelegate* delegate) override;
  WindowDelegate* delegate() const;

  Button& button_reconnect() override;
  Label& label_com_number() override;
  Label& label_type() override;
  Label& label_version() override;
  Label& label_serial_number() override;
  Label& label_recorded_voice() override;
  Button& button_download_voice() override;
  Label& label_dive_log() override;
  Button& button_download_log() override;
  ProgressBar& progressBar_cdc() override;
  Label& label_poweron_message() override;
  ImageView& pictureBox_set_benthovox2() override;
  ComboBox& comboBox_index_search_range() override;
  Label& label_index_search_range() override;
  ScrollView& tableView_voice_index() override;
  TableView& view_voice_index() override;
  Label& label_voice_index() override;
  ScrollView& tableView_log_index() override;
  TableView& view_log_index() override;
  Label& label_log_index() override;

  void messageBox(const std::string& text) override;

  // Every message shown, in order.
  std::vector<std::string> messages;
  // Every value the progress bar was set to, in order.
  std::vector<double> progressValues;

  // The rows a table shows now, as its delegate gives them.
  std::vector<std::string> rows(TableId table) const;

 private:
  struct Controls;
  std::unique_ptr<Controls> controls_;
};

}  // namespace bx
