#pragma once
// A window without a screen: each control only keeps the state the
// controller gives it (text, hidden, enabled, items, the selected row,
// the progress value), readable through the Window interface. The console
// window of the command-line front end prints from it; the tests' recording
// window records on it.
#include <memory>
#include <string>
#include <vector>

#include "app/window.h"

namespace bx {

class StateWindow : public Window {
 public:
  StateWindow();
  ~StateWindow() override;
  StateWindow(const StateWindow&) = delete;
  StateWindow& operator=(const StateWindow&) = delete;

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
  Button& button_download_all_voice() override;
  Button& button_download_all_log() override;
  Button& button_stop_batch() override;
  Label& label_batch_progress() override;

  // The rows a table shows now, as its delegate gives them.
  std::vector<std::string> rows(TableId table) const;

 protected:
  // Each value the progress bar is set to.
  virtual void progressChanged(double percent) { (void)percent; }

 private:
  struct Controls;
  std::unique_ptr<Controls> c_;
};

}  // namespace bx
