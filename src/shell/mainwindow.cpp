#include "shell/mainwindow.h"

#include "shell/modalstack.h"

#include <QGuiApplication>
#include <QScreen>

namespace tarvel {

MainWindow::MainWindow(MainSplitView::Dependencies dependencies, QWidget *parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("TarvelMainWindow"));
    setWindowTitle(QStringLiteral("Tarvel"));
    m_splitView = new MainSplitView(std::move(dependencies), this);
    setCentralWidget(m_splitView);
    resize(initialSize);
    setMinimumSize(minimumContentSize);
}

MainWindow *MainWindow::containing(const QWidget *widget) {
    for (const QWidget *candidate = widget; candidate; candidate = candidate->parentWidget()) {
        if (auto *window = qobject_cast<MainWindow *>(const_cast<QWidget *>(candidate)))
            return window;
    }
    return nullptr;
}

bool MainWindow::focusNextPrevChild(bool next) {
    return modalStack().moveFocusInKeyCard(next) || m_splitView->moveFocusInReadingOrder(next) ||
           QMainWindow::focusNextPrevChild(next);
}

ModalStack &MainWindow::modalStack() const { return m_splitView->modalStack(); }

void MainWindow::setSidebarView(QWidget *view, SidebarPane *pane) { m_splitView->setSidebarView(view, pane); }

void MainWindow::setContentView(QWidget *view, ContentPane *pane) { m_splitView->setContentView(view, pane); }

void MainWindow::showFillingScreen() {
    // Each run starts filling the screen's available area, whatever size the window had before.
    // Without a window manager (a bare X server) maximising does nothing, so the geometry is set as well.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    showMaximized();
    raise();
    activateWindow();
}

void MainWindow::bringToFront() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

} // namespace tarvel
