// The sidebar's requests, answered by the main window.

#include "browser/sidebar/sidebarwindowdelegate.h"

#include "shell/folderactions.h"
#include "shell/libraryactions.h"
#include "shell/mainsplitview.h"
#include "shell/settingspanel.h"

namespace tarvel {

// Passes each sidebar request straight on to the part of the window that carries it out, and keeps
// no state of its own. The split view and the folder actions are held by reference, so they must
// exist first and outlive this object. The library actions and the settings panel are plain
// pointers that may be set later; while one is null, its request is dropped without a message.
SidebarWindowDelegate::SidebarWindowDelegate(MainSplitView &splitView, FolderActions &folderActions)
    : m_splitView(splitView)
    , m_folderActions(folderActions) {}

void SidebarWindowDelegate::sidebarViewControllerDidSelectItem(const SidebarItem &item) {
    m_splitView.selectSidebarItem(item);
}

void SidebarWindowDelegate::sidebarViewControllerDidRequestNewFolder() { m_folderActions.showNewFolderModal(); }

void SidebarWindowDelegate::sidebarViewControllerDidRequestRenameFolder(const Uuid &folderID) {
    m_folderActions.showRenameFolderModal(folderID);
}

void SidebarWindowDelegate::sidebarViewControllerDidRequestDeleteFolder(const Uuid &folderID) {
    m_folderActions.confirmDeleteFolder(folderID);
}

void SidebarWindowDelegate::sidebarViewControllerDidRequestEmptyTrash() { m_folderActions.confirmEmptyTrash(); }

void SidebarWindowDelegate::sidebarViewControllerDidRequestLibrarySwitcher(QWidget *anchor) {
    if (m_libraryActions)
        m_libraryActions->showLibrarySwitcherMenu(anchor);
}

void SidebarWindowDelegate::sidebarViewControllerDidRequestSettings() {
    if (m_settingsPanel)
        m_settingsPanel->show(SettingsTab::general);
}

} // namespace tarvel
