/*
 * Shows the saved dives and voice clips as a tree with totals above, and the picked dive's chart,
 * playback bar and export buttons beside it. Each time the page is shown, a worker thread reads
 * the folders and posts the result to the window's thread, where it replaces the stored book and
 * the rows together. Rows carry only a kind and an index into that book, so the two must change as
 * one. Picking a dive reads its file again for the pane, picking a clip hands it to the bar, and
 * exports go out through the hooks.
 */
#include "desktop/logbook_view.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/dive_view_builder.h"
#include "desktop/dive_pane.h"
#include "desktop/playback_bar.h"
#include "desktop/ui_text.h"
#include "logbook/scaled_number.h"
#include "platform/localized_reason.h"
#include "platform/log.h"

namespace bx {
namespace {

// Item data: which dive or clip a row stands for.
constexpr int kKindRole = Qt::UserRole;
// The index points into book_.dives for a dive row and into book_.clips for a clip row; a group
// row has none, so check the kind before using it.
constexpr int kIndexRole = Qt::UserRole + 1;
enum Kind { kDive = 1, kClip = 2, kGroup = 3 };

QString qt(const std::string& text) { return QString::fromStdString(text); }

// "2023/05/15 05:30 45min": the dive list's row text, the pane's title.
std::string diveTitle(const SavedDive& d) {
  std::string date = SavedDiveDateText(d);
  for (char& ch : date) ch = ch == '-' ? '/' : ch;
  return date + " " + SavedDiveTimeText(d) + " " + std::to_string(d.diveTimeMinutes) + "min";
}

// The pane and the bar are the instrument page's own kinds of widget: their
// parts get names of their own, so each name in the window stands for one
// control (the chart is made late, so this runs again after each change).
void nameOwnParts(QWidget* root) {
  // Names that already have the prefix are skipped, so running this again never doubles it. Names
  // starting with qt_ belong to Qt's own inner widgets and stay as they are.
  for (QObject* part : root->findChildren<QObject*>()) {
    const QString name = part->objectName();
    if (!name.isEmpty() && !name.startsWith(QLatin1String("logbook_")) && !name.startsWith(QLatin1String("qt_")))
      part->setObjectName(QStringLiteral("logbook_") + name);
  }
}

// Minutes are not folded into hours: 125 seconds gives "+2:05" and 3725 gives "+62:05".
QString offsetText(int seconds) {
  std::string out = "+";
  AppendScaledFixed(out, seconds / 60, 0);
  out += ':';
  AppendTwoDigits(out, seconds % 60);
  return qt(out);
}

}  // namespace

// The bar keeps using the player passed in, so the player must outlive this view.
LogbookView::LogbookView(ClipPlayer& player, Hooks hooks, QWidget* parent)
    : QWidget(parent),
      hooks_(std::move(hooks)),
      totals_(plainLabel("logbook_totals")),
      list_(new QTreeWidget),
      diveArea_(new QStackedWidget),
      noDive_(new QLabel),
      pane_(new DivePane),
      bar_(new PlaybackBar(player)),
      exportDive_(new QPushButton(uiText("menu_export_dive"))),
      exportAll_(new QPushButton(uiText("menu_export_logbook"))) {
  setObjectName(QStringLiteral("logbook_view"));
  totals_->setWordWrap(true);
  totals_->setText(uiText("logbook_reading"));
  list_->setObjectName(QStringLiteral("logbook_list"));
  list_->setAccessibleName(uiText("logbook_list_name"));
  list_->setHeaderLabels({uiText("logbook_column_date"), uiText("logbook_column_time"),
                          uiText("logbook_column_dive_time"), uiText("logbook_column_max_depth")});
  // With equal heights the tree need not measure each row to lay itself out.
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Widths from the texts' shapes, not from every row: the rows' widths
  // would be measured one by one on each fill.
  list_->header()->setSectionResizeMode(QHeaderView::Interactive);
  list_->header()->setStretchLastSection(false);
  totals_->setAccessibleName(uiText("logbook_totals_name"));
  pane_->setObjectName(QStringLiteral("logbook_dive_pane"));
  bar_->setObjectName(QStringLiteral("logbook_playback_bar"));
  exportDive_->setObjectName(QStringLiteral("logbook_export_dive"));
  exportAll_->setObjectName(QStringLiteral("logbook_export_logbook"));
  for (QPushButton* b : {exportDive_, exportAll_}) {
    b->setAutoDefault(true);
    // The ampersand only marks the shortcut letter, so it is left out of the name a screen reader
    // speaks.
    b->setAccessibleName(b->text().remove(QLatin1Char('&')));
  }
  exportDive_->setEnabled(false);

  auto* right = new QWidget;
  auto* rightColumn = new QVBoxLayout(right);
  rightColumn->setContentsMargins(0, 0, 0, 0);
  // The chart is made when the pane is first shown: not before a dive is
  // picked, so the page opens as fast as its list can be read.
  noDive_->setObjectName(QStringLiteral("logbook_no_dive_selected"));
  noDive_->setTextFormat(Qt::PlainText);
  noDive_->setAlignment(Qt::AlignCenter);
  noDive_->setWordWrap(true);
  noDive_->setText(uiText("dive_none_selected"));
  diveArea_->setObjectName(QStringLiteral("logbook_dive_area"));
  diveArea_->addWidget(noDive_);
  diveArea_->addWidget(pane_);
  rightColumn->addWidget(diveArea_, 1);
  rightColumn->addWidget(bar_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(exportDive_);
  buttons->addWidget(exportAll_);
  rightColumn->addLayout(buttons);
  auto* split = new QSplitter(Qt::Horizontal);
  split->setObjectName(QStringLiteral("logbook_split"));
  split->addWidget(list_);
  split->addWidget(right);
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 3);
  split->setChildrenCollapsible(false);
  auto* column = new QVBoxLayout(this);
  column->addWidget(totals_);
  column->addWidget(split, 1);

  // Along the page: the list, Play/Stop, the exports.
  nameOwnParts(pane_);
  // This has to come before the lookup below, which asks for the play button by its prefixed name.
  nameOwnParts(bar_);
  if (auto* play = bar_->findChild<QPushButton*>(QStringLiteral("logbook_button_play_clip"))) {
    QWidget::setTabOrder(list_, play);
    QWidget::setTabOrder(play, exportDive_);
  }
  QWidget::setTabOrder(exportDive_, exportAll_);

  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
  pane_->onPlayClip = [this](const ClipMarker& clip) { bar_->play(clip.wavPath, clip.label); };
  connect(exportAll_, &QPushButton::clicked, this, [this] {
    if (hooks_.exportLogbook) hooks_.exportLogbook();
  });
  connect(exportDive_, &QPushButton::clicked, this, [this] {
    // The index is good for book_ because showRead replaces rows and book in one go. The hook gets
    // the file's name, not its path.
    const QTreeWidgetItem* item = list_->currentItem();
    if (!item || item->data(0, kKindRole).toInt() != kDive || !hooks_.exportDive) return;
    hooks_.exportDive(book_.dives[item->data(0, kIndexRole).toULongLong()].fileName);
  });
}

LogbookView::~LogbookView() {
  // The new number makes a reader that is still at work drop its result. The join then waits for
  // the read to end, since the thread uses this object and destroying a joinable std::thread ends
  // the program.
  ++generation_;
  if (reader_.joinable()) reader_.join();
  // The bar uses the dive view's player: it goes while both are there.
  delete bar_;
}

void LogbookView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  reload();
}

void LogbookView::reload() {
  // One read at a time; a request meanwhile reads again once it is shown.
  if (reading_) {
    // Any number of requests during one read add up to a single further read.
    reloadPending_ = true;
    return;
  }
  // Assigning to a std::thread that is still joinable would end the program.
  if (reader_.joinable()) reader_.join();
  reading_ = true;
  const int generation = ++generation_;
  // The hook is called here, on the caller's thread; the worker gets a copy of the paths.
  const DataPaths paths = hooks_.paths ? hooks_.paths() : DataPaths{};
  reader_ = std::thread([this, generation, paths] {
    SavedLogbook book = ReadSavedLogbook(paths.logFolder, paths.voiceFolder);
    if (generation != generation_.load()) return;
    // The queued call runs showRead on this object's thread, so widgets and book_ are never
    // touched by the worker. The book is moved along rather than shared.
    QMetaObject::invokeMethod(
        this, [this, book = std::move(book), generation]() mutable { showRead(std::move(book), generation); },
        Qt::QueuedConnection);
  });
}

QTreeWidgetItem* LogbookView::diveItem(size_t index) {
  const SavedDive& d = book_.dives[index];
  auto* item = new QTreeWidgetItem;
  item->setData(0, kKindRole, kDive);
  item->setData(0, kIndexRole, static_cast<qulonglong>(index));
  // An unreadable file still gets a row, with its name in place of the date and the reason in the
  // tooltip; the last two columns stay empty.
  if (!d.ok()) {
    item->setText(0, outsideText(d.fileName));
    item->setText(1, rowTexts_.unreadable);
    item->setToolTip(0, outsideText(localizedReason(d.error)));
    return item;
  }
  item->setText(0, qt(SavedDiveDateText(d)));
  item->setText(1, qt(SavedDiveTimeText(d)));
  item->setText(2, rowTexts_.minutes.arg(d.diveTimeMinutes));
  item->setText(3, rowTexts_.metres.arg(qt(DepthText(d.maxDepthCm))));
  item->setToolTip(0, outsideText(d.fileName));
  return item;
}

// The offset is empty for a clip that belongs to no dive.
QTreeWidgetItem* LogbookView::clipItem(size_t index, const QString& offset) {
  const SavedClip& c = book_.clips[index];
  auto* item = new QTreeWidgetItem;
  item->setData(0, kKindRole, kClip);
  item->setData(0, kIndexRole, static_cast<qulonglong>(index));
  item->setText(0, rowTexts_.clip.arg(outsideText(SavedClipRowText(c))));
  item->setText(1, offset);
  item->setToolTip(0, outsideText(c.fileName));
  return item;
}

void LogbookView::showRead(SavedLogbook book, int generation) {
  if (generation != generation_.load()) return;
  if (reader_.joinable()) reader_.join();  // it has posted this: it is ending
  // Cleared before the pending reload below, which would otherwise only mark itself pending again.
  // That reload's result is queued, so it cannot arrive until this call is done.
  reading_ = false;
  if (reloadPending_) {
    reloadPending_ = false;
    reload();
  }
  book_ = std::move(book);
  const auto& t = book_.totals;
  totals_->setText(uiText("logbook_totals")
                       .arg(t.dives)
                       .arg(qt(HoursText(t.minutesUnderWater)))
                       .arg(qt(DepthText(t.deepestCm)))
                       .arg(t.longestMinutes)
                       .arg(t.clips));
  // An error is only logged; whatever was read is still listed.
  if (!book_.error.empty()) log(LogLevel::Warning, "logbook: %s", book_.error.c_str());

  // Looked up once for each fill and before the first row is made: diveItem and clipItem take
  // their texts from here.
  rowTexts_ = {uiText("logbook_unreadable"), uiText("logbook_minutes"), uiText("logbook_metres"),
               uiText("logbook_clip")};
  list_->setUpdatesEnabled(false);
  list_->clear();
  QList<QTreeWidgetItem*> items;
  // One more than the dives, for the group of clips without a dive.
  items.reserve(static_cast<qsizetype>(book_.dives.size()) + 1);
  for (size_t i = 0; i < book_.dives.size(); ++i) {
    QTreeWidgetItem* dive = diveItem(i);
    const SavedDive& d = book_.dives[i];
    // The two vectors run in parallel: offset k belongs to clip k of this dive.
    for (size_t k = 0; k < d.clips.size(); ++k) dive->addChild(clipItem(d.clips[k], offsetText(d.clipOffsetSeconds[k])));
    items.append(dive);
  }
  QTreeWidgetItem* loose = nullptr;
  for (size_t c = 0; c < book_.clips.size(); ++c) {
    // A negative entry marks a clip that no dive claims. Their group is made at the first such
    // clip, so it does not appear when there are none.
    if (book_.diveOfClip[c] >= 0) continue;
    if (!loose) {
      loose = new QTreeWidgetItem;
      loose->setData(0, kKindRole, kGroup);
      loose->setText(0, uiText("logbook_no_dive"));
      items.append(loose);
    }
    loose->addChild(clipItem(c, {}));
  }
  // The rows are added in one call when complete, and expanded after that, as expanding works only
  // on items in the tree.
  list_->addTopLevelItems(items);
  list_->expandAll();
  list_->setUpdatesEnabled(true);
  const QFontMetrics metrics(list_->font());
  const QString samples[] = {uiText("logbook_clip").arg(QStringLiteral("2026/08/18 16:58 10min")),
                             QStringLiteral("+888:88"), uiText("logbook_minutes").arg(888),
                             uiText("logbook_metres").arg(QStringLiteral("888.88"))};
  for (int column = 0; column < 4; ++column) {
    // The first column also holds the tree's indentation, twice for a clip one level down. With a
    // sample 150 wide, an indentation of 20, a header 80 wide and average characters of 7, it
    // becomes 190 + 21 = 211.
    const int text = metrics.horizontalAdvance(samples[column]) + (column == 0 ? 2 * list_->indentation() : 0);
    const int header = list_->header()->fontMetrics().horizontalAdvance(list_->headerItem()->text(column));
    list_->header()->resizeSection(column, std::max(text, header) + 3 * metrics.averageCharWidth());
  }
  // Every column readable in either language: the list is as wide as they are.
  list_->setMinimumWidth(list_->header()->length() + list_->verticalScrollBar()->sizeHint().width() +
                         2 * list_->frameWidth());
  loaded_ = true;
  nameOwnParts(pane_);
  // The refill left nothing selected, so this returns the right side to its "no dive" page.
  selectionChanged();
}

void LogbookView::selectionChanged() {
  const QTreeWidgetItem* item = list_->currentItem();
  // The current item can remain after the selection is cleared, as while the list is emptied in
  // showRead; its index may then not fit the new book, so it counts as no item.
  if (!list_->selectedItems().contains(const_cast<QTreeWidgetItem*>(item))) item = nullptr;
  const int kind = item ? item->data(0, kKindRole).toInt() : 0;
  const size_t index = item ? static_cast<size_t>(item->data(0, kIndexRole).toULongLong()) : 0;
  // Off first, so that each early return leaves it off; only a readable dive with an entry turns
  // it on below.
  exportDive_->setEnabled(false);
  if (kind == kClip) {
    const SavedClip& c = book_.clips[index];
    bar_->setClip(c.path, SavedClipRowText(c));
  }
  // Clips and the group end here too: a clip loads the bar, but the pane gives way to the "no
  // dive" page even when the clip lies under a dive.
  if (kind != kDive) {
    diveArea_->setCurrentWidget(noDive_);
    return;
  }
  diveArea_->setCurrentWidget(pane_);
  const SavedDive& d = book_.dives[index];
  DiveViewModel view;
  // A dive that could not be read has no date or time to show, so its file name is the title.
  view.title = d.ok() ? diveTitle(d) : d.fileName;
  // The file is read afresh at each selection, so the outcome can differ from the one the list was
  // built with, and is checked on its own.
  const DiveCsvRead read = ReadDiveCsvFile(d.path);
  if (read.ok()) {
    std::vector<ListedClip> clips;
    for (size_t c : d.clips) clips.push_back({book_.clips[c], true, -1, SavedClipRowText(book_.clips[c])});
    // The title set above is passed in before the assignment overwrites view, so it is not lost.
    view = DiveViewOf(read.dive, view.title, -1, clips);
    exportDive_->setEnabled(read.dive.entry.has_value());
  } else {
    // The pane is still given the view, with the title and the reason, so the previous dive does
    // not stay on show.
    view.unreadable = read.error;
  }
  pane_->setDive(view);
  nameOwnParts(pane_);
}

}  // namespace bx
