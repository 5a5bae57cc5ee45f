#pragma once

#include "browser/sidebar/sidebardelegates.h"

namespace tarvel {

class FolderActions;
class LibraryActions;
class MainSplitView;
class SettingsPanel;

// Connects the sidebar to the main window it sits in: a chosen collection is shown in the content
// pane, the folder and trash commands go to the window's folder actions, the library switcher to its
// library commands and the settings button to its settings panel (on General), once each is set.
class SidebarWindowDelegate final : public SidebarViewControllerDelegate {
public:
    SidebarWindowDelegate(MainSplitView &splitView, FolderActions &folderActions);

    // The library switcher opens through the window's library commands, once they are set.
    void setLibraryActions(LibraryActions *actions) { m_libraryActions = actions; }
    void setSettingsPanel(SettingsPanel *panel) { m_settingsPanel = panel; }

    void sidebarViewControllerDidSelectItem(const SidebarItem &item) override;
    void sidebarViewControllerDidRequestNewFolder() override;
    void sidebarViewControllerDidRequestRenameFolder(const Uuid &folderID) override;
    void sidebarViewControllerDidRequestDeleteFolder(const Uuid &folderID) override;
    void sidebarViewControllerDidRequestEmptyTrash() override;
    void sidebarViewControllerDidRequestLibrarySwitcher(QWidget *anchor) override;
    void sidebarViewControllerDidRequestSettings() override;

private:
    MainSplitView &m_splitView;
    LibraryActions *m_libraryActions = nullptr;
    SettingsPanel *m_settingsPanel = nullptr;
    FolderActions &m_folderActions;
};

} // namespace tarvel
