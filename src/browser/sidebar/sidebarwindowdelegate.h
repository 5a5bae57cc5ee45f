#pragma once

#include "browser/sidebar/sidebardelegates.h"

namespace tarvel {

class FolderActions;
class LibraryActions;
class MainSplitView;

// Connects the sidebar to the main window it sits in: a chosen collection is shown in the content
// pane, and the folder and trash commands go to the window's folder actions. The library menu and
// settings panel are requests the window does not answer yet; they are dropped here until it does.
class SidebarWindowDelegate final : public SidebarViewControllerDelegate {
public:
    SidebarWindowDelegate(MainSplitView &splitView, FolderActions &folderActions);

    // The library switcher opens through the window's library commands, once they are set.
    void setLibraryActions(LibraryActions *actions) { m_libraryActions = actions; }

    void sidebarViewControllerDidSelectItem(const SidebarItem &item) override;
    void sidebarViewControllerDidRequestNewFolder() override;
    void sidebarViewControllerDidRequestRenameFolder(const Uuid &folderID) override;
    void sidebarViewControllerDidRequestDeleteFolder(const Uuid &folderID) override;
    void sidebarViewControllerDidRequestEmptyTrash() override;
    void sidebarViewControllerDidRequestLibrarySwitcher(QWidget *anchor) override;
    void sidebarViewControllerDidRequestSettings() override {}

private:
    MainSplitView &m_splitView;
    LibraryActions *m_libraryActions = nullptr;
    FolderActions &m_folderActions;
};

} // namespace tarvel
