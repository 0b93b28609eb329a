#include "desktop/qt_window.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "platform/localized.h"
#include "desktop/focus_style.h"
#include "desktop/lists_splitter.h"
#include "desktop/message_box.h"
#include "desktop/product_picture.h"
#include "desktop/qt_main_loop.h"
#include "desktop/status_line.h"
#include "desktop/ui_text.h"

namespace bx {

namespace {

QString toQt(const std::string& text) { return QString::fromStdString(text); }
std::string fromQt(const QString& text) { return text.toStdString(); }

// Qt hands the focus of a control that is switched off or hidden to the
// next one in the chain: after a range change it would land in a table and
// stay there. Instead the window itself holds it while the control is off,
// and the control gets it back when it is on again, unless the user has
// moved on meanwhile.
constexpr char kFocusParkedFrom[] = "bx_focusParkedFrom";

void parkFocusAwayFrom(QWidget* control) {
  QWidget* top = control->window();
  QWidget* focus = top->focusWidget();
  if (!focus || (focus != control && !control->isAncestorOf(focus))) return;
  top->setProperty(kFocusParkedFrom, QVariant::fromValue(static_cast<QObject*>(control)));
  top->setFocus(Qt::OtherFocusReason);
}

void returnParkedFocus(QWidget* control) {
  QWidget* top = control->window();
  if (top->property(kFocusParkedFrom).value<QObject*>() != control) return;
  if (!control->isEnabled() || control->isHidden()) return;
  top->setProperty(kFocusParkedFrom, QVariant());
  QWidget* focus = top->focusWidget();
  if (!focus || focus == top) control->setFocus(Qt::OtherFocusReason);
}

// The four operations every control shares, on the widget that carries it.
template <class Seam, class Widget>
class WidgetControl : public Seam {
 public:
  explicit WidgetControl(Widget* widget) : w_(widget) {}
  void setHidden(bool hidden) override {
    if (hidden) parkFocusAwayFrom(w_);
    w_->setHidden(hidden);
    if (!hidden) returnParkedFocus(w_);
  }
  bool isHidden() const override { return w_->isHidden(); }
  void setEnabled(bool enabled) override {
    if (!enabled) parkFocusAwayFrom(w_);
    w_->setEnabled(enabled);
    if (enabled) returnParkedFocus(w_);
  }
  bool isEnabled() const override { return w_->isEnabled(); }
  Widget* widget() const { return w_; }

 protected:
  Widget* w_;
};

// "&Show" and "表示(&S)" are spoken as "Show" and "表示".
// A loop, not a regular expression: compiling one costs the first frame.
QString withoutMnemonic(const QString& text) {
  QString out;
  out.reserve(text.size());
  const auto at = [&text](qsizetype i) { return i < text.size() ? text[i] : QChar(); };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const bool marks = at(i) == u'&' && i + 1 < text.size() && at(i + 1) != u'&';
    if (at(i) == u'(' && at(i + 1) == u'&' && i + 2 < text.size() && at(i + 2) != u'&' && at(i + 3) == u')') {
      i += 3;  // "(&S)"
    } else if (!marks) {
      out += text[i];
    }
  }
  return out;
}

// A screen reader meets a label's text where it belongs: a caption names
// the control under it, a selection label describes its table.
class QtLabel : public WidgetControl<Label, QLabel> {
 public:
  using WidgetControl::WidgetControl;
  void setText(const std::string& text) override {
    w_->setText(outside_ ? outsideText(text) : toQt(text));
    if (names_) names_->setAccessibleName(withoutMnemonic(w_->text()));
    if (describes_) describes_->setAccessibleDescription(w_->text());
  }
  std::string text() const override { return fromQt(w_->text()); }
  void bringForward() override { w_->raise(); }
  void names(QWidget* control) {
    names_ = control;
    if (!w_->text().isEmpty()) names_->setAccessibleName(withoutMnemonic(w_->text()));
  }
  void describes(QWidget* control) {
    describes_ = control;
    if (!w_->text().isEmpty()) describes_->setAccessibleDescription(w_->text());
  }
  // The label shows text from outside (the instrument's identity, a row).
  void showsOutsideText() { outside_ = true; }

 private:
  bool outside_ = false;
  QWidget* names_ = nullptr;
  QWidget* describes_ = nullptr;
};

class QtButton : public WidgetControl<Button, QPushButton> {
 public:
  using WidgetControl::WidgetControl;
  void setTitle(const std::string& title) override {
    w_->setText(toQt(title));
    // Qt would keep the "(R)" of "再接続(&R)" in the spoken name.
    w_->setAccessibleName(withoutMnemonic(w_->text()));
  }
  std::string title() const override { return fromQt(w_->text()); }
};

// Programmatic changes are made with the signals blocked: only the user's
// choice reaches the delegate.
class QtComboBox : public WidgetControl<ComboBox, QComboBox> {
 public:
  using WidgetControl::WidgetControl;
  void removeAllItems() override {
    const QSignalBlocker quiet(w_);
    w_->clear();
  }
  void addItem(const std::string& text) override {
    const QSignalBlocker quiet(w_);
    w_->addItem(toQt(text));
  }
  void selectItem(int index) override {
    const QSignalBlocker quiet(w_);
    w_->setCurrentIndex(index);
  }
  int indexOfSelectedItem() const override { return w_->currentIndex(); }
  int numberOfItems() const override { return w_->count(); }
  std::string itemText(int index) const override {
    return index >= 0 && index < w_->count() ? fromQt(w_->itemText(index)) : std::string();
  }
};

class QtProgressBar : public WidgetControl<ProgressBar, QProgressBar> {
 public:
  using WidgetControl::WidgetControl;
  void setValue(double percent) override {
    value_ = percent;
    w_->setValue(static_cast<int>(std::lround(std::clamp(percent, 0.0, 100.0))));
    showPercentage();
  }
  double value() const override { return value_; }
  void setStatusText(const std::string& text) override {
    status_ = text;
    // Plain text in the bar (our own localised texts, none with the bar's
    // "%p", "%v" or "%m") and for a screen reader.
    w_->setFormat(text.empty() ? QStringLiteral("%p%") : toQt(text) + QStringLiteral("  %p%"));
    w_->setAccessibleDescription(toQt(text));
    showPercentage();
  }
  std::string statusText() const override { return status_; }

 private:
  // A figure only while a transfer runs: "100%" left after the end would
  // read as a transfer still going, "0%" before the start as one stuck.
  void showPercentage() { w_->setTextVisible(!status_.empty() || (value_ > 0 && value_ < 100)); }

  double value_ = 0;
  std::string status_;
};

using QtImageView = WidgetControl<ImageView, QWidget>;

// A list's frame: the lists are made before it first shows.
class QtListFrame : public WidgetControl<ScrollView, QWidget> {
 public:
  QtListFrame(QWidget* frame, std::function<void()> beforeShown)
      : WidgetControl(frame), beforeShown_(std::move(beforeShown)) {}
  void setHidden(bool hidden) override {
    if (!hidden) beforeShown_();
    WidgetControl::setHidden(hidden);
  }

 private:
  std::function<void()> beforeShown_;
};

}  // namespace

// Rows come from the delegate at the moment the view asks.
class IndexTableModel : public QAbstractTableModel {
 public:
  IndexTableModel(TableId table, WindowDelegate*& delegate) : table_(table), delegate_(delegate) {}

  // The rows as last reloaded: the view and the model agree between reloads.
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() || !delegate_ ? 0 : static_cast<int>(texts_.size());
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 1; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!delegate_ || !index.isValid()) return {};
    if (role == Qt::DecorationRole) return savedMark(index.row(), role);
    if (role == Qt::AccessibleDescriptionRole) {
      // A screen reader hears both: that the row is saved, and its note.
      QStringList parts;
      const QVariant saved = savedMark(index.row(), role);
      if (saved.isValid()) parts << saved.toString();
      const QString extra = note ? toQt(note(index.row())) : QString();
      if (!extra.isEmpty()) parts << extra;
      return parts.isEmpty() ? QVariant() : QVariant(parts.join(QStringLiteral("; ")));
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    if (static_cast<size_t>(index.row()) >= texts_.size()) return {};
    QString row = outsideText(texts_[static_cast<size_t>(index.row())]);
    if (role == Qt::DisplayRole) return row;
    if (note) {
      const QString extra = toQt(note(index.row()));
      if (!extra.isEmpty()) row += QLatin1Char('\n') + extra;
    }
    // Qt takes a tooltip that looks like markup for rich text; rows carry
    // instrument text, so the tooltip is the row escaped.
    return Qt::convertFromPlainText(row, Qt::WhiteSpaceNoWrap);
  }
  QVariant headerData(int, Qt::Orientation, int role) const override {
    // The header shows the selection label in front of an empty title.
    return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (delegate_ && delegate_->shouldEditTableColumn(table_, index.row())) flags |= Qt::ItemIsEditable;
    return flags;
  }
  // The lists grow by a row at a time while an index loads (a row every few
  // milliseconds in the dive walk): rows added at either end are told as
  // added, so the view repaints only what came into sight, not every row
  // it shows each time. Anything else is a reset.
  void reload() {
    const int count = delegate_ ? std::max(0, delegate_->numberOfRowsInTableView(table_)) : 0;
    const auto text = [this](size_t row) { return delegate_->objectValueForTableColumn(table_, int(row)); };
    const size_t had = texts_.size();
    const size_t now = static_cast<size_t>(count);
    // Rows the instrument sent are not changed in place: the ends and the
    // middle of what was there tell an append from a new list, without
    // reading every row again for each one added.
    const auto keptAt = [&](size_t offset) {
      for (size_t row : {size_t(0), had / 2, had - 1})
        if (texts_[row] != text(row + offset)) return false;
      return true;
    };
    if (had > 0 && now > had && keptAt(0)) {
      beginInsertRows({}, int(had), count - 1);
      for (size_t row = had; row < now; ++row) {
        texts_.push_back(text(row));
        marks_.push_back(markOf(int(row)));
      }
      endInsertRows();
      return;
    }
    if (had > 0 && now > had && keptAt(now - had)) {
      beginInsertRows({}, 0, int(now - had) - 1);
      std::vector<std::string> added;
      std::vector<signed char> marks;
      for (size_t row = 0; row < now - had; ++row) {
        added.push_back(text(row));
        marks.push_back(markOf(int(row)));
      }
      texts_.insert(texts_.begin(), added.begin(), added.end());
      marks_.insert(marks_.begin(), marks.begin(), marks.end());
      endInsertRows();
      return;
    }
    beginResetModel();
    texts_.clear();
    marks_.clear();
    for (size_t row = 0; row < now; ++row) {
      texts_.push_back(text(row));
      marks_.push_back(markOf(int(row)));
    }
    endResetModel();
  }
  // Whether the view has row as this text (as last reloaded).
  bool shows(int row, const std::string& text) const {
    return row >= 0 && static_cast<size_t>(row) < texts_.size() && texts_[static_cast<size_t>(row)] == text;
  }
  void notesChanged() {
    if (rowCount({}) > 0)
      dataChanged(index(0, 0), index(rowCount({}) - 1, 0), {Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
  }

  std::function<std::string(int)> note;

  // Only the rows whose mark changed are told to the view: a change over
  // every row repaints the whole list. The rows the controller names are
  // looked at once a frame at most, and only they: a walk marks its new
  // row every few milliseconds in a list of a lifetime of dives.
  // A reload shows pending marks with it, so that a walk's frame paints
  // the list once, not once for its rows and again for their marks.
  void marksChanged(int firstRow, int lastRow) {
    if (firstRow < 0 || lastRow < firstRow) return;
    const bool pending = marksFirst_ >= 0;
    marksFirst_ = pending ? std::min(marksFirst_, firstRow) : firstRow;
    marksLast_ = pending ? std::max(marksLast_, lastRow) : lastRow;
    if (!pending) QTimer::singleShot(16, this, [this] { showPendingMarks(); });
  }
  void showPendingMarks() {
    const int rows = rowCount({});
    const int from = marksFirst_, to = std::min(marksLast_, rows - 1);
    marksFirst_ = marksLast_ = -1;
    // Rows not in the view yet come in with their marks as they are.
    if (from < 0 || from > to) return;
    int first = -1, last = -1;
    for (int row = from; row <= to; ++row) {
      const signed char saved = markOf(row);
      if (marks_[size_t(row)] == saved) continue;
      marks_[size_t(row)] = saved;
      if (first < 0) first = row;
      last = row;
    }
    if (first >= 0) emit dataChanged(index(first, 0), index(last, 0), {Qt::DecorationRole, Qt::AccessibleDescriptionRole});
  }

 private:
  // A saved row carries a mark beside its text and says "saved" to a
  // screen reader; its text stays as it is.
  QVariant savedMark(int row, int role) const {
    const bool saved = !delegate_->savedFilePath(table_, row).empty();
    if (role == Qt::AccessibleDescriptionRole) return saved ? QString::fromStdString(localized("row_saved")) : QVariant();
    // Rows without a mark keep its room, so that every row's text starts
    // in the same place.
    return saved ? savedIcon() : blankIcon();
  }
  static QIcon savedIcon();
  static QIcon blankIcon();
  // Rows come in with their marks as they are: they are painted with them,
  // and a later look finds nothing to tell for them.
  signed char markOf(int row) const { return delegate_ && !delegate_->savedFilePath(table_, row).empty() ? 1 : 0; }

  TableId table_;
  WindowDelegate*& delegate_;
  std::vector<std::string> texts_;  // the rows as last told to the view
  std::vector<signed char> marks_;  // saved (1) or not (0) as last told
  int marksFirst_ = -1, marksLast_ = -1;  // the rows whose marks are to be looked at; -1 none
};

// A check mark in a green disc, drawn so that it needs no theme.
QIcon IndexTableModel::savedIcon() {
  static const QIcon icon = [] {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2e, 0x8b, 0x57));
    painter.drawEllipse(QRectF(2, 2, 28, 28));
    QPen tick(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(tick);
    painter.drawPolyline(QPolygonF({QPointF(9, 16.5), QPointF(14, 21.5), QPointF(23, 11)}));
    return QIcon(pixmap);
  }();
  return icon;
}

QIcon IndexTableModel::blankIcon() {
  static const QIcon icon = [] {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
  }();
  return icon;
}

namespace {


// The view is made when the lists are first needed (shown, or a row
// selected), not for the first frame: until then its state is kept here
// and its rows in the model.
class QtTableView : public WidgetControl<TableView, QTableView> {
 public:
  QtTableView(IndexTableModel* model, TableId table, WindowDelegate*& delegate, std::function<void()> makeLists)
      : WidgetControl(nullptr), model_(model), table_(table), delegate_(delegate), makeLists_(std::move(makeLists)) {
    frame_.setSingleShot(true);
  }
  // The view, made now if it is not there yet.
  QTableView* widget() {
    if (!w_) makeLists_();
    return w_;
  }
  QTableView* madeWidget() const { return w_; }
  void attach(QTableView* view) {
    w_ = view;
    view->setHidden(hidden_);
    view->setEnabled(enabled_);
    QObject::connect(&frame_, &QTimer::timeout, view, [this] { flush(); });
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view, [this] {
      if (delegate_) delegate_->tableViewSelectionDidChange(table_);
    });
  }

  void setHidden(bool hidden) override {
    hidden_ = hidden;
    if (w_) WidgetControl::setHidden(hidden);
  }
  bool isHidden() const override { return w_ ? WidgetControl::isHidden() : hidden_; }
  bool isEnabled() const override { return w_ ? WidgetControl::isEnabled() : enabled_; }

  // A list reloaded again within a frame of the last time (a row every few
  // milliseconds while an index loads) is shown anew once that frame is
  // over: a repaint per row would cost the window a core. Anything that
  // reads or sets the selection shows it first.
  void reloadData() override {
    if (!w_) {
      model_->reload();
      model_->showPendingMarks();
      return;
    }
    // Rows gone (a list emptied for a new range) go at once: a row shown
    // that is no longer there could be pressed.
    const bool shrank = !delegate_ || delegate_->numberOfRowsInTableView(table_) < model_->rowCount({});
    if (shrank) return reloadNow();
    if (pending_) return;
    if (lastReload_.isValid() && lastReload_.elapsed() < kFrameMs) {
      pending_ = true;
      frame_.start(kFrameMs - int(lastReload_.elapsed()));
      return;
    }
    reloadNow();
  }
  void flush() {
    if (pending_) reloadNow();
  }
  // A list is off while it loads: turned on, it shows every row it has,
  // not the rows of a frame ago.
  void setEnabled(bool enabled) override {
    enabled_ = enabled;
    if (!w_) return;
    WidgetControl::setEnabled(enabled);
    if (enabled) flush();
  }

  // Keeps the selected row across a reload while it still exists, as the
  // user would expect; a row that went away counts as a selection change.
  void reloadNow() {
    pending_ = false;
    frame_.stop();
    lastReload_.start();
    // The rows may have changed under the view already; the selection still
    // holds the row it had.
    const QItemSelection selection = w_->selectionModel()->selection();
    const int selected = selection.isEmpty() ? -1 : selection.first().top();
    {
      const QSignalBlocker quiet(w_->selectionModel());
      model_->reload();
      model_->showPendingMarks();
      // Laid out now rather than from the view's own timer a moment later:
      // the rows, their marks and the scroll bar then go out in one paint.
      w_->doItemsLayout();
      if (selected >= 0 && selected < model_->rowCount({})) w_->selectRow(selected);
    }
    if (selected >= 0 && selectedRow() != selected && delegate_) delegate_->tableViewSelectionDidChange(table_);
  }
  int selectedRow() const override {
    if (!w_) return -1;
    const auto selected = [this] {
      const QModelIndexList rows = w_->selectionModel()->selectedRows();
      return rows.isEmpty() ? -1 : rows.first().row();
    };
    // The controls ask after every row of a walk: rows still to be shown
    // that leave the selected row where it is (none selected, or rows
    // added after it) wait for their frame, or the list is painted per row.
    const int row = selected();
    if (!pending_ || row < 0 || !delegate_ || model_->shows(row, delegate_->objectValueForTableColumn(table_, row)))
      return row;
    const_cast<QtTableView*>(this)->flush();
    return selected();
  }
  void selectRow(int row) override {
    if (!w_ && row < 0) return;
    widget();
    flush();
    if (row < 0 || row >= model_->rowCount({})) {
      w_->clearSelection();
    } else {
      w_->selectRow(row);
    }
  }

 private:
  // Two frames at 60 Hz: a list filling at the link's pace is painted
  // 30 times a second, which reads as smooth, at half the cost of each frame.
  static constexpr int kFrameMs = 33;
  IndexTableModel* model_;
  TableId table_;
  WindowDelegate*& delegate_;
  std::function<void()> makeLists_;
  bool hidden_ = false;
  bool enabled_ = true;
  QElapsedTimer lastReload_;
  // One timer for the frame: a reload shown early (a look at the selection)
  // must not leave its timer behind, or two frames a frame apart would
  // each show the rows.
  QTimer frame_;
  bool pending_ = false;
};

// Keeps the selection label over the whole header.
class HeaderLabelFitter : public QObject {
 public:
  HeaderLabelFitter(QHeaderView* header, QLabel* label) : QObject(header), label_(label) {
    header->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
      auto* header = static_cast<QWidget*>(watched);
      label_->setGeometry(header->rect().adjusted(6, 0, -6, 0));
    }
    return false;
  }

 private:
  QLabel* label_;
};

// Ctrl+Tab and Ctrl+Shift+Tab leave a control as Tab does, the way out of
// controls that keep Tab for themselves; in a table they would do nothing.
class ControlTabLeaves : public QObject {
 public:
  explicit ControlTabLeaves(QWidget* control) : QObject(control) { control->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) || !(key->modifiers() & Qt::ControlModifier))
      return false;
    QKeyEvent plain(QEvent::KeyPress, key->key(), key->modifiers() & ~Qt::ControlModifier);
    QCoreApplication::sendEvent(watched, &plain);
    return true;
  }
};

QPushButton* makeButton(const char* name) {
  auto* button = new QPushButton;
  button->setObjectName(QString::fromLatin1(name));
  // Return and Enter press a focused button, as Space does.
  button->setAutoDefault(true);
  return button;
}

// Rows a list shows at the least, and on a first run at the default size.
constexpr int kListMinimumRows = 3;
constexpr int kListWantedRows = 8;

// The height of a table showing rows whole rows under its header.
int listRowsHeight(const QTableView* view, int rows) {
  return view->horizontalHeader()->sizeHint().height() + rows * view->verticalHeader()->defaultSectionSize() +
         2 * view->frameWidth();
}

QTableView* makeTable(const char* name, IndexTableModel* model) {
  auto* view = new QTableView;
  view->setObjectName(QString::fromLatin1(name));
  view->setModel(model);
  // Tab leaves the table (the arrow keys move inside it) and never changes
  // the selected row.
  view->setTabKeyNavigation(false);
  new ControlTabLeaves(view);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setAlternatingRowColors(true);
  view->setShowGrid(false);
  view->setWordWrap(false);
  view->verticalHeader()->hide();
  view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  view->horizontalHeader()->setSectionsClickable(false);
  view->horizontalHeader()->setHighlightSections(false);
  // The least a list may shrink to; it gets more on a first run.
  view->setMinimumHeight(listRowsHeight(view, kListMinimumRows));
  return view;
}

QFont captionFont(const QWidget* widget) {
  QFont font = widget->font();
  font.setBold(true);
  return font;
}

}  // namespace

struct QtWindow::Controls {
  Controls(QtWindow& window, WindowDelegate*& delegate);

  IndexTableModel voiceModel;
  IndexTableModel logModel;

  QtButton button_reconnect{makeButton("button_reconnect")};
  QtLabel label_com_number{plainLabel("label_com_number")};
  QtLabel label_type{plainLabel("label_type")};
  QtLabel label_version{plainLabel("label_version")};
  QtLabel label_serial_number{plainLabel("label_serial_number")};
  QtLabel label_recorded_voice{plainLabel("label_recorded_voice")};
  QtButton button_download_voice{makeButton("button_download_voice")};
  QtLabel label_dive_log{plainLabel("label_dive_log")};
  QtButton button_download_log{makeButton("button_download_log")};
  QtProgressBar progressBar_cdc{new QProgressBar};
  QtLabel label_poweron_message{plainLabel("label_poweron_message")};
  QtImageView pictureBox_set_benthovox2{new ProductPicture};
  QtComboBox comboBox_index_search_range{new QComboBox};
  QtLabel label_index_search_range{plainLabel("label_index_search_range")};
  QtListFrame tableView_voice_index{new QFrame, [this] { makeLists(); }};
  QtTableView view_voice_index;
  QtLabel label_voice_index;
  QtListFrame tableView_log_index{new QFrame, [this] { makeLists(); }};
  QtTableView view_log_index;
  QtLabel label_log_index;

  QVBoxLayout* voiceColumn = nullptr;
  QVBoxLayout* page = nullptr;
  ListsSplitter* splitter = nullptr;
  StatusLine* status = nullptr;
  QtButton button_download_all_voice{makeButton("button_download_all_voice")};
  QtButton button_download_all_log{makeButton("button_download_all_log")};
  QtButton button_stop_batch{makeButton("button_stop_batch")};
  QtLabel label_batch_progress{plainLabel("label_batch_progress")};
  std::vector<std::function<void(const bx::Controls&)>> controlsListeners;
  std::optional<bx::Controls> controls;
  QLayout* addBatchControls(QtWindow& window, WindowDelegate*& delegate, QHBoxLayout* voiceActions,
                            QHBoxLayout* logActions);
  // The two lists' views, with what hangs on them: not needed for the
  // first frame (no list is shown before an instrument is identified), and
  // the first table view made costs it more than the rest of the lists.
  void makeLists();
  // Along the window, top to bottom and left to right (the views once made).
  void orderTabs();
};

QtWindow::Controls::Controls(QtWindow& window, WindowDelegate*& delegate)
    : voiceModel(TableId::Voice, delegate),
      logModel(TableId::Log, delegate),
      view_voice_index(&voiceModel, TableId::Voice, delegate, [this] { makeLists(); }),
      // In its frame until the view is made, then in the view's header.
      label_voice_index(plainLabel("label_voice_index", tableView_voice_index.widget())),
      view_log_index(&logModel, TableId::Log, delegate, [this] { makeLists(); }),
      label_log_index(plainLabel("label_log_index", tableView_log_index.widget())) {
  progressBar_cdc.widget()->setObjectName(QStringLiteral("progressBar_cdc"));
  progressBar_cdc.widget()->setRange(0, 100);
  progressBar_cdc.widget()->setValue(0);
  pictureBox_set_benthovox2.widget()->setObjectName(QStringLiteral("pictureBox_set_benthovox2"));
  auto* combo = comboBox_index_search_range.widget();
  combo->setObjectName(QStringLiteral("comboBox_index_search_range"));
  combo->setEditable(false);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  QObject::connect(combo, &QComboBox::currentIndexChanged, &window, [&delegate] {
    if (delegate) delegate->comboBoxSelectionDidChange();
  });
  QObject::connect(button_reconnect.widget(), &QPushButton::clicked, &window, [&delegate] {
    if (delegate) delegate->action_button_reconnect();
  });
  QObject::connect(button_download_voice.widget(), &QPushButton::clicked, &window, [&delegate] {
    if (delegate) delegate->action_button_download_voice();
  });
  QObject::connect(button_download_log.widget(), &QPushButton::clicked, &window, [&delegate] {
    if (delegate) delegate->action_button_download_log();
  });

  // Identity of the instrument, with the reconnect button, along the top.
  auto* identity = new QFrame;
  identity->setObjectName(QStringLiteral("identity"));
  identity->setFrameShape(QFrame::StyledPanel);
  auto* identityRow = new QHBoxLayout(identity);
  // The port's state in red, through the palette: a style sheet, even of
  // one colour, puts a style-sheet style over the label, which costs the
  // first frame more than the rest of the identity row.
  QPalette comPalette = label_com_number.widget()->palette();
  comPalette.setColor(QPalette::WindowText, QColor(0xb0, 0x3a, 0x2e));
  label_com_number.widget()->setPalette(comPalette);
  label_type.widget()->setFont(captionFont(label_type.widget()));
  label_type.widget()->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label_version.widget()->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label_serial_number.widget()->setTextInteractionFlags(Qt::TextSelectableByMouse);
  for (QtLabel* label : {&label_type, &label_version, &label_serial_number}) label->showsOutsideText();
  identityRow->addWidget(label_com_number.widget());
  identityRow->addWidget(label_type.widget());
  identityRow->addSpacing(12);
  identityRow->addWidget(label_version.widget());
  identityRow->addSpacing(12);
  identityRow->addWidget(label_serial_number.widget());
  identityRow->addStretch(1);
  identityRow->addWidget(button_reconnect.widget());

  // The picture and the power-on message, while no link is up.
  pictureBox_set_benthovox2.widget()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  auto* welcome = new QHBoxLayout;
  welcome->addStretch(1);
  welcome->addWidget(pictureBox_set_benthovox2.widget());
  auto* message = label_poweron_message.widget();
  message->setWordWrap(true);
  message->setMinimumWidth(260);
  message->setMaximumWidth(380);
  QFont messageFont = message->font();
  messageFont.setPointSizeF(messageFont.pointSizeF() * 1.3);
  message->setFont(messageFont);
  welcome->addSpacing(16);
  welcome->addWidget(message);
  welcome->addStretch(1);

  // The search range that applies to both lists, in the top row before
  // Reconnect: a row of its own would take a list row's height.
  auto* range = new QHBoxLayout;
  label_index_search_range.widget()->setBuddy(combo);
  range->addWidget(label_index_search_range.widget());
  range->addWidget(combo);
  identityRow->insertLayout(identityRow->count() - 1, range);
  identityRow->insertSpacing(identityRow->count() - 1, 12);

  // One column per list: caption, table with its selection label in the
  // header, and the actions under it.
  auto column = [](QtLabel& caption, QtListFrame& container, const char* frameName, QLayout* below) {
    caption.widget()->setFont(captionFont(caption.widget()));
    auto* frame = static_cast<QFrame*>(container.widget());
    frame->setObjectName(QString::fromLatin1(frameName));
    // The view comes in when made.
    auto* inFrame = new QVBoxLayout(frame);
    inFrame->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout;
    // The style's spacing, not the 18 pixels between the columns that a
    // nested layout would take over: three times the spacing's height in a
    // column is a list row's.
    layout->setSpacing(caption.widget()->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing));
    layout->addWidget(caption.widget());
    layout->addWidget(frame, 1);
    layout->addLayout(below);
    return layout;
  };
  // No spacer items in the rows below: with every control hidden the lists
  // must count as empty, or they would keep their share of the height.
  // The buttons keep to the right: the hidden progress bar keeps its room
  // (the buttons do not move when it shows), and the dive log's first
  // button takes the row's spare room (two right-aligned buttons would each
  // take half the row, the first then standing in its middle).
  auto* voiceActions = new QHBoxLayout;
  voiceActions->addWidget(progressBar_cdc.widget(), 1);
  QSizePolicy progressPolicy = progressBar_cdc.widget()->sizePolicy();
  progressPolicy.setRetainSizeWhenHidden(true);
  progressBar_cdc.widget()->setSizePolicy(progressPolicy);
  voiceActions->addWidget(button_download_voice.widget(), 0, Qt::AlignRight);
  auto* logActions = new QHBoxLayout;
  logActions->addWidget(button_download_log.widget(), 1, Qt::AlignRight);
  auto* listsArea = new QWidget;
  listsArea->setObjectName(QStringLiteral("lists_area"));
  auto* lists = new QHBoxLayout(listsArea);
  lists->setContentsMargins(0, 0, 0, 0);
  lists->setSpacing(18);
  QLayout* voiceBelow = addBatchControls(window, delegate, voiceActions, logActions);
  voiceColumn = column(label_recorded_voice, tableView_voice_index, "tableView_voice_index", voiceBelow);
  lists->addLayout(voiceColumn, 1);
  lists->addLayout(column(label_dive_log, tableView_log_index, "tableView_log_index", logActions), 1);

  for (QtLabel* label : {&label_voice_index, &label_log_index}) {
    label->widget()->setFont(captionFont(label->widget()));
    label->widget()->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    label->showsOutsideText();  // the selected row's text
  }
  label_index_search_range.names(combo);
  progressBar_cdc.widget()->setAccessibleName(QString::fromStdString(localized("accessible_progress")));
  pictureBox_set_benthovox2.widget()->setAccessibleName(QString::fromStdString(localized("accessible_picture")));

  auto* central = new QWidget;
  page = new QVBoxLayout(central);
  page->addWidget(identity);
  // The picture takes the room while no link is up; once it is hidden the
  // welcome row is only horizontal spacers and the lists take the room.
  page->addLayout(welcome);
  // A list that is hidden keeps its column: the other list does not take
  // the whole width, and comes back where it was. No list shows before an
  // instrument is identified; each is shown through its control.
  for (QtListFrame* frame : {&tableView_voice_index, &tableView_log_index}) {
    QSizePolicy policy = frame->widget()->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    frame->widget()->setSizePolicy(policy);
    frame->widget()->setHidden(true);
  }
  splitter = new ListsSplitter(listsArea, {tableView_voice_index.widget(), tableView_log_index.widget()},
                               [this, listsArea] {
                                 const QTableView* voiceTable = view_voice_index.widget();
                                 return listsArea->minimumSizeHint().height() +
                                        listRowsHeight(voiceTable, kListWantedRows) -
                                        listRowsHeight(voiceTable, kListMinimumRows);
                               });
  page->addWidget(splitter, 1);
  window.setCentralWidget(central);

  orderTabs();
}

void QtWindow::Controls::makeLists() {
  if (view_voice_index.madeWidget()) return;
  const auto make = [](const char* name, IndexTableModel& model, QtTableView& list, QtListFrame& frame,
                       QtLabel& caption, QtLabel& selection) {
    QTableView* view = makeTable(name, &model);
    frame.widget()->layout()->addWidget(view);
    list.attach(view);
    // The selected row's text over the header, as it was shown or hidden.
    QHeaderView* header = view->horizontalHeader();
    const bool hidden = selection.widget()->isHidden();
    selection.widget()->setParent(header);
    selection.widget()->setHidden(hidden);
    new HeaderLabelFitter(header, selection.widget());
    caption.names(view);
    selection.describes(view);
  };
  make("view_voice_index", voiceModel, view_voice_index, tableView_voice_index, label_recorded_voice,
       label_voice_index);
  make("view_log_index", logModel, view_log_index, tableView_log_index, label_dive_log, label_log_index);
  orderTabs();
}

// Each "Download all new" after its download button, Stop after the last.
void QtWindow::Controls::orderTabs() {
  QWidget* const order[] = {button_reconnect.widget(),          comboBox_index_search_range.widget(),
                            view_voice_index.madeWidget(),      button_download_voice.widget(),
                            button_download_all_voice.widget(), button_stop_batch.widget(),
                            view_log_index.madeWidget(),        button_download_log.widget(),
                            button_download_all_log.widget()};
  QWidget* last = nullptr;
  for (QWidget* next : order) {
    if (!next) continue;
    if (last) QWidget::setTabOrder(last, next);
    last = next;
  }
}

// Each list's "Download all new" beside its download button; the count of a
// running batch and its Stop on a row of their own under the progress bar,
// so that the columns keep their widths when they appear. Returns what goes
// under the voice list.
QLayout* QtWindow::Controls::addBatchControls(QtWindow& window, WindowDelegate*& delegate, QHBoxLayout* voiceActions,
                                              QHBoxLayout* logActions) {
  const auto press = [&window, &delegate](QtButton& button, void (WindowDelegate::*action)()) {
    QObject::connect(button.widget(), &QPushButton::clicked, &window, [&delegate, action] {
      if (delegate) (delegate->*action)();
    });
  };
  press(button_download_all_voice, &WindowDelegate::action_button_download_all_voice);
  press(button_download_all_log, &WindowDelegate::action_button_download_all_log);
  press(button_stop_batch, &WindowDelegate::action_button_stop_batch);
  for (QtButton* button : {&button_download_all_voice, &button_download_all_log, &button_stop_batch}) {
    button->widget()->setHidden(true);
  }
  label_batch_progress.widget()->setHidden(true);
  // Read as its value ("Clip 4 of 25"), the caption as its description.
  label_batch_progress.widget()->setAccessibleDescription(QString::fromStdString(localized("accessible_batch_progress")));
  voiceActions->addWidget(button_download_all_voice.widget(), 0, Qt::AlignRight);
  logActions->addWidget(button_download_all_log.widget(), 0, Qt::AlignRight);
  auto* batchRow = new QHBoxLayout;
  batchRow->addWidget(label_batch_progress.widget(), 1);
  batchRow->addWidget(button_stop_batch.widget(), 0, Qt::AlignRight);
  auto* below = new QVBoxLayout;
  below->setContentsMargins(0, 0, 0, 0);
  below->addLayout(voiceActions);
  below->addLayout(batchRow);
  return below;
}

QtWindow::QtWindow(QtMainLoop* loop, QWidget* parent) : QMainWindow(parent), loop_(loop) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QStringLiteral("Bnthvxdl"));
  setWindowIcon(applicationIcon());
  installFocusStyle();
  // Nothing here measures a text (what would is made as the window first
  // shows): the window is made while the fonts are still being read.
  c_ = std::make_unique<Controls>(*this, delegate_);
  // No minimum of our own: the layout's is the size at which nothing is cut.
}

QSize QtWindow::firstSize() const {
  // Room for both lists and a dive chart under them on a 1366 x 768 screen,
  // within what the screen has free (at scale 2 a 1920 x 1080 screen has
  // 960 x 540 less its panels), and never under the layout's minimum.
  QSize size(960, 700);
  if (const QScreen* on = screen()) size = size.boundedTo(on->availableGeometry().size() * 0.95);
  return size.expandedTo(minimumSizeHint());
}

void QtWindow::setVisible(bool visible) {
  // Laid out before it is shown, as it then stays: sized in its show event,
  // and with the lists' split following their frames a moment later, the
  // window would paint its first frame with another layout and be laid out
  // and painted again right after.
  if (visible && !isVisible()) c_->splitter->followFramesNow();
  if (visible) statusLine();
  if (visible && !sized_) {
    sized_ = true;
    ensurePolished();
    resize(firstSize());
  }
  QMainWindow::setVisible(visible);
}

// Made as the window is first shown, or as it first has something to say: a
// status bar measures its font as it is made.
StatusLine& QtWindow::statusLine() {
  if (!c_->status) {
    c_->status = new StatusLine(*this);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(c_->status, 1);
    connect(c_->comboBox_index_search_range.widget(), &QComboBox::activated, c_->status,
            [status = c_->status] { status->clear(); });
  }
  return *c_->status;
}

void QtWindow::showStatus(const QString& text) { statusLine().show(text); }
QString QtWindow::statusText() const { return c_->status ? c_->status->text() : QString(); }

QtWindow::~QtWindow() {
  // The controller may be gone already; nothing the views do while they are
  // torn down may reach it.
  delegate_ = nullptr;
  delete takeCentralWidget();
}

void QtWindow::setDelegate(WindowDelegate* delegate) { delegate_ = delegate; }

Button& QtWindow::button_reconnect() { return c_->button_reconnect; }
Label& QtWindow::label_com_number() { return c_->label_com_number; }
Label& QtWindow::label_type() { return c_->label_type; }
Label& QtWindow::label_version() { return c_->label_version; }
Label& QtWindow::label_serial_number() { return c_->label_serial_number; }
Label& QtWindow::label_recorded_voice() { return c_->label_recorded_voice; }
Button& QtWindow::button_download_voice() { return c_->button_download_voice; }
Label& QtWindow::label_dive_log() { return c_->label_dive_log; }
Button& QtWindow::button_download_log() { return c_->button_download_log; }
ProgressBar& QtWindow::progressBar_cdc() { return c_->progressBar_cdc; }
Label& QtWindow::label_poweron_message() { return c_->label_poweron_message; }
ImageView& QtWindow::pictureBox_set_benthovox2() { return c_->pictureBox_set_benthovox2; }
ComboBox& QtWindow::comboBox_index_search_range() { return c_->comboBox_index_search_range; }
Label& QtWindow::label_index_search_range() { return c_->label_index_search_range; }
ScrollView& QtWindow::tableView_voice_index() { return c_->tableView_voice_index; }
TableView& QtWindow::view_voice_index() { return c_->view_voice_index; }
Label& QtWindow::label_voice_index() { return c_->label_voice_index; }
ScrollView& QtWindow::tableView_log_index() { return c_->tableView_log_index; }
TableView& QtWindow::view_log_index() { return c_->view_log_index; }
QTableView* QtWindow::listView(TableId table) {
  return (table == TableId::Voice ? c_->view_voice_index : c_->view_log_index).widget();
}
Label& QtWindow::label_log_index() { return c_->label_log_index; }

void QtWindow::addUnderVoiceList(QWidget* widget) { c_->voiceColumn->addWidget(widget); }

void QtWindow::addUnderLists(QWidget* widget) { c_->splitter->addPane(widget); }

void QtWindow::setRowNote(TableId table, std::function<std::string(int)> note) {
  (table == TableId::Voice ? c_->voiceModel : c_->logModel).note = std::move(note);
}

void QtWindow::rowNotesChanged(TableId table) { (table == TableId::Voice ? c_->voiceModel : c_->logModel).notesChanged(); }

Button& QtWindow::button_download_all_voice() { return c_->button_download_all_voice; }
Button& QtWindow::button_download_all_log() { return c_->button_download_all_log; }
Button& QtWindow::button_stop_batch() { return c_->button_stop_batch; }
Label& QtWindow::label_batch_progress() { return c_->label_batch_progress; }

void QtWindow::savedMarksChanged(TableId table, int firstRow, int lastRow) {
  (table == TableId::Voice ? c_->voiceModel : c_->logModel).marksChanged(firstRow, lastRow);
}

void QtWindow::controlsApplied(const bx::Controls& controls) {
  c_->controls = controls;
  for (const auto& listener : c_->controlsListeners) listener(controls);
}

void QtWindow::addControlsListener(std::function<void(const bx::Controls&)> listener) {
  if (c_->controls) listener(*c_->controls);
  c_->controlsListeners.push_back(std::move(listener));
}

void QtWindow::addDownloadMenu() {
  QMenu* menu = menuBar()->addMenu(QString::fromStdString(localized("menu_download")));
  menu->setObjectName(QStringLiteral("menu_download"));
  const auto entry = [this, menu](const char* id, const QKeySequence& keys, void (WindowDelegate::*action)()) {
    QAction* item = menu->addAction(QString::fromStdString(localized(id)));
    item->setObjectName(QString::fromLatin1(id));
    item->setShortcut(keys);
    item->setShortcutContext(Qt::WindowShortcut);
    connect(item, &QAction::triggered, this, [this, action] {
      if (delegate_) (delegate_->*action)();
    });
    return item;
  };
  QAction* voice = entry("menu_download_all_voice", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
                         &WindowDelegate::action_button_download_all_voice);
  QAction* log = entry("menu_download_all_log", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L),
                       &WindowDelegate::action_button_download_all_log);
  QAction* both =
      entry("menu_download_all", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), &WindowDelegate::action_download_all_new);
  menu->addSeparator();
  QAction* stop = entry("menu_stop_batch", QKeySequence(Qt::Key_Escape), &WindowDelegate::action_button_stop_batch);
  // Each entry is usable exactly when its button is; both lists whenever
  // either may start.
  const auto sync = [voice, log, both, stop](const bx::Controls& c) {
    voice->setEnabled(c.downloadAllVoice);
    log->setEnabled(c.downloadAllLog);
    both->setEnabled(c.downloadAllVoice || c.downloadAllLog);
    stop->setEnabled(c.stopBatch);
  };
  sync(c_->controls.value_or(bx::Controls{}));
  addControlsListener(sync);
}

int QtWindow::runModal(QMessageBox& box) {
  const QtMainLoop::ModalScope modal(loop_);
  return box.exec();
}

void QtWindow::messageBox(const std::string& text) {
  // A message may end in a line break (a text made to be followed by a file
  // name); it would only show as an empty line.
  QString informative = outsideLines(toQt(text));
  while (!informative.isEmpty() && informative.back().isSpace()) informative.chop(1);
  // The box goes when answered; what it said stays in view until the user
  // does something next.
  showStatus(informative);
  runMessageBox(*this, {.objectName = QStringLiteral("messageBox"),
                        .title = messageBoxTitle(),
                        .text = QStringLiteral("BntHvxdl"),
                        .informative = informative,
                        .buttons = {QStringLiteral("OK")}});
}

void QtWindow::closeEvent(QCloseEvent* event) {
  const bool allowed = closeHandler_ ? closeHandler_() : (!delegate_ || delegate_->windowShouldClose());
  if (allowed) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace bx
