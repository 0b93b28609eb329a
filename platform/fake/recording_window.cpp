/*
 * Keeps the state of a window's controls in plain members, with nothing drawn. Setters store what
 * they are given and getters read it back, while messages and progress values are also appended to
 * the window's public lists. Tables hold no rows: they ask the delegate for them each time and
 * store only the selection. Both tables share the one delegate pointer in Controls, so
 * setDelegate() takes effect for them at once.
 */
#include "platform/fake/recording_window.h"

namespace bx {
namespace {

// Supplies the hidden and enabled state for whichever control interface it is given as Base, so
// the concrete fakes add only their own content. Controls start visible and enabled.
template <class Base>
class Fake : public Base {
 public:
  void setHidden(bool hidden) override { hidden_ = hidden; }
  bool isHidden() const override { return hidden_; }
  void setEnabled(bool enabled) override { enabled_ = enabled; }
  bool isEnabled() const override { return enabled_; }

 private:
  bool hidden_ = false;
  bool enabled_ = true;
};

class FakeLabel : public Fake<Label> {
 public:
  void setText(const std::string& text) override { text_ = text; }
  std::string text() const override { return text_; }

 private:
  std::string text_;
};

class FakeButton : public Fake<Button> {
 public:
  void setTitle(const std::string& title) override { title_ = title; }
  std::string title() const override { return title_; }

 private:
  std::string title_;
};

class FakeComboBox : public Fake<ComboBox> {
 public:
  void removeAllItems() override {
    items_.clear();
    // The old index would otherwise point into a list that is now empty. Adding items selects none
    // of them, so the selection stays -1 until selectItem().
    selected_ = -1;
  }
  void addItem(const std::string& text) override { items_.push_back(text); }
  // An index outside the list clears the selection instead of keeping the old one: with 3 items, 3
  // gives -1.
  void selectItem(int index) override { selected_ = index >= 0 && index < numberOfItems() ? index : -1; }
  int indexOfSelectedItem() const override { return selected_; }
  int numberOfItems() const override { return static_cast<int>(items_.size()); }
  std::string itemText(int index) const override {
    return index >= 0 && index < numberOfItems() ? items_[static_cast<size_t>(index)] : std::string();
  }

 private:
  std::vector<std::string> items_;
  int selected_ = -1;
};

class FakeTable : public Fake<TableView> {
 public:
  // Takes the pointer by reference, not its value: it is still null when the tables are built, and
  // a copy would never see the delegate set later.
  FakeTable(TableId id, WindowDelegate*& delegate) : id_(id), delegate_(delegate) {}
  void reloadData() override {
    // A selection past the new end goes, as it would in a real table.
    if (delegate_ && selected_ >= delegate_->numberOfRowsInTableView(id_)) selectRow(-1);
  }
  int selectedRow() const override { return selected_; }
  void selectRow(int row) override {
    // Without a delegate there are no rows, so any request ends as -1.
    const int rows = delegate_ ? delegate_->numberOfRowsInTableView(id_) : 0;
    const int next = row >= 0 && row < rows ? row : -1;
    // Selecting the same row again is not reported, which also ends the recursion when the
    // delegate selects that row from its own handler.
    if (next == selected_) return;
    // Stored before the delegate is told, so that selectedRow() already gives the new row inside
    // the handler.
    selected_ = next;
    if (delegate_) delegate_->tableViewSelectionDidChange(id_);
  }

 private:
  TableId id_;
  WindowDelegate*& delegate_;
  int selected_ = -1;
};

class FakeProgress : public Fake<ProgressBar> {
 public:
  explicit FakeProgress(std::vector<double>& values) : values_(values) {}
  void setValue(double percent) override {
    value_ = percent;
    // Repeated values are recorded too; value() gives only the last one.
    values_.push_back(percent);
  }
  double value() const override { return value_; }

 private:
  std::vector<double>& values_;
  double value_ = 0;
};

}  // namespace

struct RecordingWindow::Controls {
  // Binds the progress bar to the window's own list. The window declares that list before
  // controls_, so it exists before this runs and outlives the bar.
  explicit Controls(RecordingWindow& w)
      : view_voice_index(TableId::Voice, delegate), view_log_index(TableId::Log, delegate),
        progressBar_cdc(w.progressValues) {}
  WindowDelegate* delegate = nullptr;
  FakeButton button_reconnect, button_download_voice, button_download_log;
  FakeLabel label_com_number, label_type, label_version, label_serial_number, label_recorded_voice, label_dive_log,
      label_poweron_message, label_index_search_range, label_voice_index, label_log_index;
  Fake<ImageView> pictureBox_set_benthovox2;
  FakeComboBox comboBox_index_search_range;
  Fake<ScrollView> tableView_voice_index, tableView_log_index;
  FakeTable view_voice_index, view_log_index;
  FakeProgress progressBar_cdc;
};

RecordingWindow::RecordingWindow() : controls_(std::make_unique<Controls>(*this)) {}
// Defined here because destroying the unique_ptr needs the complete Controls type, which the
// header only declares.
RecordingWindow::~RecordingWindow() = default;

void RecordingWindow::setDelegate(WindowDelegate* delegate) { controls_->delegate = delegate; }
WindowDelegate* RecordingWindow::delegate() const { return controls_->delegate; }
void RecordingWindow::messageBox(const std::string& text) { messages.push_back(text); }

std::vector<std::string> RecordingWindow::rows(TableId table) const {
  std::vector<std::string> out;
  if (!controls_->delegate) return out;
  const int n = controls_->delegate->numberOfRowsInTableView(table);
  for (int i = 0; i < n; ++i) out.push_back(controls_->delegate->objectValueForTableColumn(table, i));
  return out;
}

// The one name serves as both the accessor and the Controls member it returns, so the two must be
// spelled alike.
#define BX_CONTROL(Type, name) \
  Type& RecordingWindow::name() { return controls_->name; }
BX_CONTROL(Button, button_reconnect)
BX_CONTROL(Label, label_com_number)
BX_CONTROL(Label, label_type)
BX_CONTROL(Label, label_version)
BX_CONTROL(Label, label_serial_number)
BX_CONTROL(Label, label_recorded_voice)
BX_CONTROL(Button, button_download_voice)
BX_CONTROL(Label, label_dive_log)
BX_CONTROL(Button, button_download_log)
BX_CONTROL(ProgressBar, progressBar_cdc)
BX_CONTROL(Label, label_poweron_message)
BX_CONTROL(ImageView, pictureBox_set_benthovox2)
BX_CONTROL(ComboBox, comboBox_index_search_range)
BX_CONTROL(Label, label_index_search_range)
BX_CONTROL(ScrollView, tableView_voice_index)
BX_CONTROL(TableView, view_voice_index)
BX_CONTROL(Label, label_voice_index)
BX_CONTROL(ScrollView, tableView_log_index)
BX_CONTROL(TableView, view_log_index)
BX_CONTROL(Label, label_log_index)
#undef BX_CONTROL

}  // namespace bx
