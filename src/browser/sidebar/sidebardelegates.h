#pragma once

#include "model/sidebaritem.h"
#include "platform/uuid.h"

class QWidget;

namespace tarvel {

// What the sidebar's rows report to the sidebar view controller: the selected collection and the user's
// requests from headers and context menus.
class SidebarSelectionDelegate {
public:
    virtual ~SidebarSelectionDelegate() = default;

    virtual void sidebarDidSelectItem(const SidebarItem &item) = 0;
    virtual void sidebarDidRequestNewFolder() = 0;
    virtual void sidebarDidRequestRenameFolder(const Uuid &folderID) = 0;
    virtual void sidebarDidRequestDeleteFolder(const Uuid &folderID) = 0;
    virtual void sidebarDidRequestEmptyTrash() = 0;

protected:
    SidebarSelectionDelegate() = default;
};

// What the sidebar asks of the window that shows it: show a collection, open the folder modals and
// confirmations, the library menu and the settings. The shell implements it.
class SidebarViewControllerDelegate {
public:
    virtual ~SidebarViewControllerDelegate() = default;

    virtual void sidebarViewControllerDidSelectItem(const SidebarItem &item) = 0;
    virtual void sidebarViewControllerDidRequestNewFolder() = 0;
    virtual void sidebarViewControllerDidRequestRenameFolder(const Uuid &folderID) = 0;
    virtual void sidebarViewControllerDidRequestDeleteFolder(const Uuid &folderID) = 0;
    virtual void sidebarViewControllerDidRequestEmptyTrash() = 0;
    // The library menu, popped up at `anchor` (the switcher row's panel).
    virtual void sidebarViewControllerDidRequestLibrarySwitcher(QWidget *anchor) = 0;
    virtual void sidebarViewControllerDidRequestSettings() = 0;

protected:
    SidebarViewControllerDelegate() = default;
};

} // namespace tarvel
