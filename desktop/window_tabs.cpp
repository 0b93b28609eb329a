// QtWindow::addPageTab: the window's pages, the instrument's first. The
// page tabs sit in the menu bar's row, so that the lists lose no height to
// them.
#include <QKeySequence>
#include <QMenuBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>

#include "desktop/qt_window.h"
#include "desktop/ui_text.h"

namespace bx {

// The first call moves the central widget into a new stack as page 0; later calls find the stack
// and the bar by object name and only append. Tab and page indexes must stay equal, since each
// side's index drives the other.
void QtWindow::addPageTab(QWidget* page, const QString& title) {
  auto* pages = qobject_cast<QStackedWidget*>(centralWidget());
  QTabBar* bar = findChild<QTabBar*>(QStringLiteral("window_tabbar"));
  if (!pages || pages->objectName() != QLatin1String("window_tabs") || !bar) {
    // Taken out rather than replaced: setCentralWidget deletes the widget it displaces.
    QWidget* instrument = takeCentralWidget();
    pages = new QStackedWidget;
    pages->setObjectName(QStringLiteral("window_tabs"));
    pages->setAccessibleName(uiText("tab_pages_name"));
    bar = new QTabBar;
    bar->setObjectName(QStringLiteral("window_tabbar"));
    bar->setAccessibleName(uiText("tab_pages_name"));
    bar->setDocumentMode(true);
    bar->setDrawBase(false);
    bar->setExpanding(false);
    bar->setFocusPolicy(Qt::TabFocus);
    if (instrument) {
      instrument->setObjectName(QStringLiteral("instrument_page"));
      pages->addWidget(instrument);
      bar->addTab(uiText("tab_instrument"));
    }
    menuBar()->setCornerWidget(bar, Qt::TopRightCorner);
    setCentralWidget(pages);
    // Linked both ways, so a shortcut that turns the page also moves the tab. It cannot loop, as
    // neither side signals an unchanged index.
    connect(bar, &QTabBar::currentChanged, pages, &QStackedWidget::setCurrentIndex);
    connect(pages, &QStackedWidget::currentChanged, bar, &QTabBar::setCurrentIndex);
    auto* first = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_1), this);
    connect(first, &QShortcut::activated, pages, [pages] { pages->setCurrentIndex(0); });
  }
  // The stack becomes the page's parent, so a caller that owns the page must delete it before the
  // window goes.
  const int index = pages->addWidget(page);
  bar->addTab(title);
  bar->setTabToolTip(index, QKeySequence(Qt::CTRL | (Qt::Key_1 + index)).toString(QKeySequence::NativeText));
  bar->setTabToolTip(0, QKeySequence(Qt::CTRL | Qt::Key_1).toString(QKeySequence::NativeText));
  // Digit key codes are consecutive: index 1 gives Ctrl+2, up to index 8 with Ctrl+9.
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | (Qt::Key_1 + index)), this);
  connect(shortcut, &QShortcut::activated, pages, [pages, index] { pages->setCurrentIndex(index); });
}

}  // namespace bx
