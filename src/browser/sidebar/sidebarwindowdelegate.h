#pragma once

#include "browser/sidebar/sidebardelegates.h"

namespace tarvel {

class MainSplitView;

// Connects the sidebar to the main window it sits in: a chosen collection is shown in the content
// pane. The folder modals, confirmations, library menu and settings panel are requests the window
// does not answer yet; they are dropped here until it does.
class SidebarWindowDelegate final : public SidebarViewControllerDelegate {
public:
    explicit SidebarWindowDelegate(MainSplitView &splitView);

    void sidebarViewControllerDidSelectItem(const SidebarItem &item) override;
    void sidebarViewControllerDidRequestNewFolder() override {}
    void sidebarViewControllerDidRequestRenameFolder(const Uuid &) override {}
    void sidebarViewControllerDidRequestDeleteFolder(const Uuid &) override {}
    void sidebarViewControllerDidRequestEmptyTrash() override {}
    void sidebarViewControllerDidRequestLibrarySwitcher(QWidget *) override {}
    void sidebarViewControllerDidRequestSettings() override {}

private:
    MainSplitView &m_splitView;
};

} // namespace tarvel
