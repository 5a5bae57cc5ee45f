#pragma once

#include "shell/mainsplitview.h"

#include <QMainWindow>

namespace tarvel {

class ContentPane;
class ModalStack;
class SidebarPane;

// The application's single main window: native decorations drawn by the desktop, title "Tarvel", 1200
// by 800 at first and never smaller than 800 by 600. Its content is the MainSplitView; the menu bar is
// the shell's MainMenu.
//
// Views plug into it like this (the composition root does it, or a view finds its window):
//   MainWindow &window = ...;
//   window.setSidebarView(sidebar, sidebar);      // the widget and its SidebarPane
//   window.setContentView(content, content);      // the widget and its ContentPane
//   MainWindow::containing(someWidget)->modalStack().present("TarvelNewTagModal", screen,
//                                                            ModalSize::fitted(400), false);
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize initialSize{1200, 800};
    static constexpr QSize minimumContentSize{800, 600};

    explicit MainWindow(MainSplitView::Dependencies dependencies, QWidget *parent = nullptr);

    // The main window that shows `widget` (any widget inside it, modals included); null for a widget in
    // no main window.
    static MainWindow *containing(const QWidget *widget);

    MainSplitView &splitView() const { return *m_splitView; }
    ModalStack &modalStack() const;

    void setSidebarView(QWidget *view, SidebarPane *pane = nullptr);
    void setContentView(QWidget *view, ContentPane *pane = nullptr);

    // Shows the window filling the screen's available area, raised and active.
    void showFillingScreen();
    // Shows the window again and brings it to the front (a second launch, a "tarvel:" link).
    void bringToFront();

protected:
    // Tab and Shift+Tab follow the panes in reading order rather than the order their widgets were made,
    // and stay within the modal on top while one is shown.
    bool focusNextPrevChild(bool next) override;

private:
    MainSplitView *m_splitView;
};

} // namespace tarvel
