// The sidebar's requests, answered by the main window.

#include "browser/sidebar/sidebarwindowdelegate.h"

#include "app/mainsplitview.h"

namespace tarvel {

SidebarWindowDelegate::SidebarWindowDelegate(MainSplitView &splitView)
    : m_splitView(splitView) {}

void SidebarWindowDelegate::sidebarViewControllerDidSelectItem(const SidebarItem &item) {
    m_splitView.selectSidebarItem(item);
}

} // namespace tarvel
