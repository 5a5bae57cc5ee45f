#pragma once

#include "model/sidebaritem.h"

#include <QList>

class QWidget;

namespace tarvel {

// What the shell asks of the content pane (the grid with its toolbar and the inspector) that fills the
// right-hand side of the main window. The content view implements it and is handed to
// MainSplitView::setContentView together with its widget.
class ContentPane {
public:
    virtual ~ContentPane() = default;

    // Shows `item`'s assets: retitles the toolbar and reloads the grid.
    virtual void showSidebarItem(const SidebarItem &item) = 0;
    // Collapses or expands the inspector as the user asked, and saves that choice for the next launch.
    virtual void setInspectorCollapsed(bool collapsed, bool animated) = 0;
    // Library set-up hides the inspector for as long as it lasts, saving nothing: a quit closes the
    // library and so enters set-up, and the next launch must find the inspector as the user left it.
    // The end of set-up brings back the state the user saved.
    virtual void setInspectorHiddenForLibrarySetup(bool hidden, bool animated) = 0;
    virtual bool isInspectorCollapsed() const = 0;
    // Moves the toolbar's sidebar-toggle button to `inset` pixels from the pane's leading edge.
    virtual void setSidebarToggleInset(double inset) = 0;
    // Start-up found no library to reopen: the pane is covered by the library set-up screen before the
    // window is first shown.
    virtual void showLibrarySetupBeforeFirstShow() = 0;
    // The parts of the pane that are shown, in reading order (the toolbar, the grid, the inspector): Tab
    // walks their controls one part after another.
    virtual QList<QWidget *> readingOrderRegions() const = 0;

protected:
    ContentPane() = default;
};

// What the shell asks of the sidebar, handed to MainSplitView::setSidebarView with its widget.
class SidebarPane {
public:
    virtual ~SidebarPane() = default;

    // Selects `item`'s row (and tells the shell through MainSplitView::selectSidebarItem).
    virtual void selectItem(const SidebarItem &item) = 0;
    // The parts of the sidebar in reading order, as ContentPane's.
    virtual QList<QWidget *> readingOrderRegions() const = 0;

protected:
    SidebarPane() = default;
};

} // namespace tarvel
