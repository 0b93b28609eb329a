/*
 * Keeps a window's state in plain memory and draws nothing. Small control classes built on one
 * template hold text, visibility and selection; a private struct owns the controls, and the
 * accessors hand out references to them. Table rows are not copied here: the tables and rows() ask
 * the delegate at the moment of need and see no rows until one is set. Changes travel outward in
 * two places, a table telling the delegate of a new selection and the progress bar calling
 * progressChanged().
 */
#include "app/state_window.h"

#include <functional>

namespace bx {

namespace {

// What every control keeps: whether it is hidden or switched off.
template <class Seam>
class Kept : public Seam {
 public:
  void setHidden(bool hidden) override { hidden_ = hidden; }
  bool isHidden() const override { return hidden_; }
  void setEnabled(bool enabled) override { enabled_ = enabled; }
  bool isEnabled() const override { return enabled_; }

 private:
  bool hidden_ = false;
  bool enabled_ = true;
};

class KeptLabel : public Kept<Label> {
 public:
  void setText(const std::string& text) override { text_ = text; }
  std::string text() const override { return text_; }

 private:
  std::string text_;
};

class KeptButton : public Kept<Button> {
 public:
  void setTitle(const std::string& title) override { title_ = title; }
  std::string title() const override { return title_; }

 private:
  std::string title_;
};

class KeptComboBox : public Kept<ComboBox> {
 public:
  // The selection goes with the items; otherwise an old index would point into whatever list is
  // filled in next.
  void removeAllItems() override {
    items_.clear();
    selected_ = -1;
  }
  void addItem(const std::string& text) override { items_.push_back(text); }
  // An index outside the list clears the selection: with six items, 5 is kept while 6 becomes -1.
  // Items therefore have to be added before one is selected.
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

// The selection is the one thing a table keeps; its rows stay with the
// delegate, and a change of the selection is told to it as a click would.
class KeptTable : public Kept<TableView> {
 public:
  // Holds a reference to the owner's pointer rather than a copy, because the delegate is still
  // null when the tables are built; a later setDelegate() reaches both tables at once.
  KeptTable(TableId id, WindowDelegate*& delegate) : id_(id), delegate_(delegate) {}
  void reloadData() override {
    // With row 4 selected and three rows left, the selection is cleared and the delegate told. An
    // index still in range stays as it is, even if that row now has other text.
    if (selected_ >= rowCount()) selectRow(-1);
  }
  int selectedRow() const override { return selected_; }
  void selectRow(int row) override {
    const int next = row >= 0 && row < rowCount() ? row : -1;
    if (next == selected_) return;
    // Stored before the delegate is told, since its handler may read selectedRow() back, as the
    // controller's does. Selecting the same row again has returned above, without a notice.
    selected_ = next;
    if (delegate_) delegate_->tableViewSelectionDidChange(id_);
  }

 private:
  int rowCount() const { return delegate_ ? delegate_->numberOfRowsInTableView(id_) : 0; }
  TableId id_;
  WindowDelegate*& delegate_;
  int selected_ = -1;
};

class KeptProgress : public Kept<ProgressBar> {
 public:
  explicit KeptProgress(std::function<void(double)> changed) : changed_(std::move(changed)) {}
  // The value is stored first, so an override of progressChanged() finds it in the bar; setting an
  // equal value is reported again.
  void setValue(double percent) override {
    value_ = percent;
    changed_(percent);
  }
  double value() const override { return value_; }
  void setStatusText(const std::string& text) override { status_ = text; }
  std::string statusText() const override { return status_; }

 private:
  std::function<void(double)> changed_;
  double value_ = 0;
  std::string status_;
};

}  // namespace

struct StateWindow::Controls {
  // The window is still being built when its reference is captured. The lambda first runs at a
  // setValue(), not here, and the window cannot be copied, so the reference stays valid as long as
  // the controls do.
  explicit Controls(StateWindow& window)
      : view_voice_index(TableId::Voice, delegate),
        view_log_index(TableId::Log, delegate),
        progressBar_cdc([&window](double percent) { window.progressChanged(percent); }) {}
  WindowDelegate* delegate = nullptr;
  KeptButton button_reconnect, button_download_voice, button_download_log;
  KeptLabel label_com_number, label_type, label_version, label_serial_number, label_recorded_voice, label_dive_log,
      label_poweron_message, label_index_search_range, label_voice_index, label_log_index;
  Kept<ImageView> pictureBox_set_benthovox2;
  KeptComboBox comboBox_index_search_range;
  Kept<ScrollView> tableView_voice_index, tableView_log_index;
  KeptTable view_voice_index, view_log_index;
  KeptProgress progressBar_cdc;
  KeptButton button_download_all_voice, button_download_all_log, button_stop_batch;
  KeptLabel label_batch_progress;
};

StateWindow::StateWindow() : c_(std::make_unique<Controls>(*this)) {}
// Defined here because unique_ptr needs the complete Controls type to delete it.
StateWindow::~StateWindow() = default;

void StateWindow::setDelegate(WindowDelegate* delegate) { c_->delegate = delegate; }
WindowDelegate* StateWindow::delegate() const { return c_->delegate; }

std::vector<std::string> StateWindow::rows(TableId table) const {
  std::vector<std::string> out;
  if (!c_->delegate) return out;
  const int n = c_->delegate->numberOfRowsInTableView(table);
  for (int i = 0; i < n; ++i) out.push_back(c_->delegate->objectValueForTableColumn(table, i));
  return out;
}

Button& StateWindow::button_reconnect() { return c_->button_reconnect; }
Label& StateWindow::label_com_number() { return c_->label_com_number; }
Label& StateWindow::label_type() { return c_->label_type; }
Label& StateWindow::label_version() { return c_->label_version; }
Label& StateWindow::label_serial_number() { return c_->label_serial_number; }
Label& StateWindow::label_recorded_voice() { return c_->label_recorded_voice; }
Button& StateWindow::button_download_voice() { return c_->button_download_voice; }
Label& StateWindow::label_dive_log() { return c_->label_dive_log; }
Button& StateWindow::button_download_log() { return c_->button_download_log; }
ProgressBar& StateWindow::progressBar_cdc() { return c_->progressBar_cdc; }
Label& StateWindow::label_poweron_message() { return c_->label_poweron_message; }
ImageView& StateWindow::pictureBox_set_benthovox2() { return c_->pictureBox_set_benthovox2; }
ComboBox& StateWindow::comboBox_index_search_range() { return c_->comboBox_index_search_range; }
Label& StateWindow::label_index_search_range() { return c_->label_index_search_range; }
// This and view_voice_index() are separate objects with their own hidden flags, so hiding one
// leaves the other's isHidden() unchanged.
ScrollView& StateWindow::tableView_voice_index() { return c_->tableView_voice_index; }
TableView& StateWindow::view_voice_index() { return c_->view_voice_index; }
Label& StateWindow::label_voice_index() { return c_->label_voice_index; }
ScrollView& StateWindow::tableView_log_index() { return c_->tableView_log_index; }
TableView& StateWindow::view_log_index() { return c_->view_log_index; }
Label& StateWindow::label_log_index() { return c_->label_log_index; }
Button& StateWindow::button_download_all_voice() { return c_->button_download_all_voice; }
Button& StateWindow::button_download_all_log() { return c_->button_download_all_log; }
Button& StateWindow::button_stop_batch() { return c_->button_stop_batch; }
Label& StateWindow::label_batch_progress() { return c_->label_batch_progress; }

}  // namespace bx
