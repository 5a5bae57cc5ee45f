/*
 * Builds a removable chip from a folder's id and name with a subtle folder icon, and keeps a copy
 * of the folder.
 */
#include "browser/inspector/folderchipview.h"

#include "design/tokencolors.h"
#include "design/tokenicon.h"

namespace tarvel {

FolderChipView::FolderChipView(const Folder &folder, QWidget *parent)
    : RemovableChipView(folder.id, folder.name,
                        new TokenIcon(QStringLiteral("sidebar_folder_default"), iconSide, colors::contentSubtle()),
                        parent)
    , m_folder(folder) {}

} // namespace tarvel
