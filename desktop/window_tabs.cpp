// QtWindow::addPageTab: the window's pages as tabs, the instrument's first.
#include <QKeySequence>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>

#include "desktop/qt_window.h"
#include "desktop/ui_text.h"

namespace bx {

void QtWindow::addPageTab(QWidget* page, const QString& title) {
  auto* tabs = qobject_cast<QTabWidget*>(centralWidget());
  if (!tabs || tabs->objectName() != QLatin1String("window_tabs")) {
    QWidget* instrument = takeCentralWidget();
    tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("window_tabs"));
    tabs->setDocumentMode(true);
    tabs->setAccessibleName(uiText("tab_pages_name"));
    tabs->setFocusPolicy(Qt::NoFocus);  // its tab bar takes the focus
    tabs->tabBar()->setFocusPolicy(Qt::TabFocus);
    tabs->tabBar()->setObjectName(QStringLiteral("window_tabbar"));
    tabs->tabBar()->setAccessibleName(uiText("tab_pages_name"));
    if (instrument) instrument->setObjectName(QStringLiteral("instrument_page"));
    tabs->addTab(instrument, uiText("tab_instrument"));
    setCentralWidget(tabs);
    auto* first = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_1), this);
    connect(first, &QShortcut::activated, tabs, [tabs] { tabs->setCurrentIndex(0); });
  }
  const int index = tabs->addTab(page, title);
  tabs->setTabToolTip(index, QKeySequence(Qt::CTRL | (Qt::Key_1 + index)).toString(QKeySequence::NativeText));
  tabs->setTabToolTip(0, QKeySequence(Qt::CTRL | Qt::Key_1).toString(QKeySequence::NativeText));
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | (Qt::Key_1 + index)), this);
  connect(shortcut, &QShortcut::activated, tabs, [tabs, index] { tabs->setCurrentIndex(index); });
}

}  // namespace bx
