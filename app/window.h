#pragma once
// What the controller sees of its window: the controls by their names, each
// with the few operations the controller uses, plus a modal message. Every
// call is made on the main thread. Texts that come from the instrument are
// shown as plain text by every implementation, never as rich text.
#include <string>

#include "app/controls.h"
#include "protocol/list_id.h"

namespace bx {

class Control {
 public:
  virtual ~Control() = default;
  virtual void setHidden(bool hidden) = 0;
  virtual bool isHidden() const = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual bool isEnabled() const = 0;
};

class Label : public Control {
 public:
  virtual void setText(const std::string& text) = 0;
  virtual std::string text() const = 0;
  // Raises the label above its siblings (the selection label over its header).
  virtual void bringForward() {}
};

class Button : public Control {
 public:
  virtual void setTitle(const std::string& title) = 0;
  virtual std::string title() const = 0;
};

class ComboBox : public Control {
 public:
  virtual void removeAllItems() = 0;
  virtual void addItem(const std::string& text) = 0;
  // Selecting an item programmatically does not call the delegate.
  virtual void selectItem(int index) = 0;
  virtual int indexOfSelectedItem() const = 0;  // -1 when none
  virtual int numberOfItems() const = 0;
  virtual std::string itemText(int index) const = 0;  // "" when out of range
};

// Rows come from the delegate (numberOfRowsInTableView, objectValueForRow).
class TableView : public Control {
 public:
  virtual void reloadData() = 0;
  virtual int selectedRow() const = 0;  // -1 when none
  // Selecting a row (or -1 for none) calls tableViewSelectionDidChange when
  // the selection changes, as a user's click would.
  virtual void selectRow(int row) = 0;
};

class ProgressBar : public Control {
 public:
  virtual void setValue(double percent) = 0;
  virtual double value() const = 0;
  // A short note beside the percentage (a retry under way); "" for none.
  virtual void setStatusText(const std::string& text) = 0;
  virtual std::string statusText() const = 0;
};

class ImageView : public Control {};
class ScrollView : public Control {};


// Implemented by the controller; the window calls it on the main thread.
class WindowDelegate {
 public:
  virtual ~WindowDelegate() = default;
  virtual int numberOfRowsInTableView(TableId table) = 0;
  // The row's text, or "" when the row is not in the list.
  virtual std::string objectValueForTableColumn(TableId table, int row) = 0;
  virtual bool shouldEditTableColumn(TableId table, int row) = 0;
  virtual void tableViewSelectionDidChange(TableId table) = 0;
  virtual void comboBoxSelectionDidChange() = 0;
  virtual void action_button_reconnect() = 0;
  virtual void action_button_download_voice() = 0;
  virtual void action_button_download_log() = 0;
  virtual bool windowShouldClose() = 0;

  // The file a row's download writes, when it is already on disk (the row
  // is "saved"); "" when it is not saved or not in the list.
  virtual std::string savedFilePath(TableId table, int row) {
    (void)table;
    (void)row;
    return "";
  }

  // "Download all new" of one list, of both (voice first), and its Stop.
  virtual void action_button_download_all_voice() {}
  virtual void action_button_download_all_log() {}
  virtual void action_download_all_new() {}
  virtual void action_button_stop_batch() {}
};

class Window {
 public:
  virtual ~Window() = default;

  virtual void setDelegate(WindowDelegate* delegate) = 0;

  virtual Button& button_reconnect() = 0;
  virtual Label& label_com_number() = 0;
  virtual Label& label_type() = 0;
  virtual Label& label_version() = 0;
  virtual Label& label_serial_number() = 0;
  virtual Label& label_recorded_voice() = 0;
  virtual Button& button_download_voice() = 0;
  virtual Label& label_dive_log() = 0;
  virtual Button& button_download_log() = 0;
  virtual ProgressBar& progressBar_cdc() = 0;
  virtual Label& label_poweron_message() = 0;
  virtual ImageView& pictureBox_set_benthovox2() = 0;
  virtual ComboBox& comboBox_index_search_range() = 0;
  virtual Label& label_index_search_range() = 0;
  virtual ScrollView& tableView_voice_index() = 0;
  virtual TableView& view_voice_index() = 0;
  virtual Label& label_voice_index() = 0;
  virtual ScrollView& tableView_log_index() = 0;
  virtual TableView& view_log_index() = 0;
  virtual Label& label_log_index() = 0;

  // Modal: returns when the user has closed it. Titled "BntHvxdl", one "OK".
  virtual void messageBox(const std::string& text) = 0;

  // The controls were switched to these (after every event): what mirrors
  // a control follows them.
  virtual void controlsApplied(const Controls& controls) { (void)controls; }

  // The saved marks of rows firstRow..lastRow of a table may have changed
  // (rows were added, a download ended): ask the delegate's savedFilePath
  // again for those rows only. A walk adds a row every few milliseconds to
  // a list that may hold a lifetime of dives.
  virtual void savedMarksChanged(TableId table, int firstRow, int lastRow) {
    (void)table;
    (void)firstRow;
    (void)lastRow;
  }

  // The batch controls: "Download all new" beside each download button, the
  // Stop of a running batch and its count beside the progress bar.
  virtual Button& button_download_all_voice() = 0;
  virtual Button& button_download_all_log() = 0;
  virtual Button& button_stop_batch() = 0;
  virtual Label& label_batch_progress() = 0;
};

}  // namespace bx
