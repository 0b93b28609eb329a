#pragma once
// The Qt Widgets window behind the Window seam. Every control carries its
// name as objectName, so tests find it with findChild. Labels show plain
// text only: some of them show text the instrument sent.
#include <QMainWindow>
#include <functional>
#include <memory>

#include "app/window.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QMessageBox;
class QTableView;

namespace bx {

class QtMainLoop;
class StatusLine;
class IndexTableModel;

class QtWindow : public QMainWindow, public Window {
 public:
  // loop, when given, holds its timers back while a message is open.
  explicit QtWindow(QtMainLoop* loop = nullptr, QWidget* parent = nullptr);
  ~QtWindow() override;

  void setDelegate(WindowDelegate* delegate) override;
  WindowDelegate* delegate() const { return delegate_; }
  // Asked before the window closes; by default the delegate's answer.
  void setCloseHandler(std::function<bool()> shouldClose) { closeHandler_ = std::move(shouldClose); }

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
  // A list's view. The views are made when a list is first shown or a row
  // selected, or when asked for here; the first frame has none.
  QTableView* listView(TableId table);
  Button& button_download_all_voice() override;
  Button& button_download_all_log() override;
  Button& button_stop_batch() override;
  Label& label_batch_progress() override;
  void savedMarksChanged(TableId table, int firstRow, int lastRow) override;
  void controlsApplied(const bx::Controls& controls) override;
  // Called with the controls as they are, then after every switch: what
  // mirrors a control (a menu entry, a button of the dive pane) follows it.
  void addControlsListener(std::function<void(const bx::Controls&)> listener);
  // The Download menu (one entry per batch control, with its shortcut);
  // the shell adds it between its own menus.
  void addDownloadMenu();

  void messageBox(const std::string& text) override;

  // Room for the dive view: a widget under the voice list's actions, and
  // one under both lists that takes the larger share of the height.
  void addUnderVoiceList(QWidget* widget);
  void addUnderLists(QWidget* widget);
  // A page beside the instrument's (the window becomes tabbed at the first;
  // Ctrl+1 shows the instrument's page, Ctrl+2 and on the pages added).
  void addPageTab(QWidget* page, const QString& title);
  // A line added to a row's tooltip and given as its accessible description
  // (plain text); rowNotesChanged asks the views again.
  void setRowNote(TableId table, std::function<std::string(int row)> note);
  void rowNotesChanged(TableId table);

  // Runs a modal QMessageBox the same way messageBox does (timers held back).
  int runModal(QMessageBox& box);

  // The line at the foot of the window: what last happened, until the user
  // does something next.
  void showStatus(const QString& text);
  QString statusText() const;
  // The size the window opens at: the default, within the screen's free room.
  QSize firstSize() const;
  QtMainLoop* mainLoop() const { return loop_; }
  void setVisible(bool visible) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Controls;
  StatusLine& statusLine();
  QtMainLoop* loop_;
  WindowDelegate* delegate_ = nullptr;
  std::function<bool()> closeHandler_;
  bool sized_ = false;
  std::unique_ptr<Controls> c_;
};

}  // namespace bx
