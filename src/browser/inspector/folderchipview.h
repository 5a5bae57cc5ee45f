#pragma once

#include "browser/inspector/removablechipview.h"
#include "model/folder.h"

namespace tarvel {

// The chip of one folder: a folder icon, the folder's name and a remove button.
class FolderChipView final : public RemovableChipView {
    Q_OBJECT

public:
    static constexpr int iconSide = 14;

    explicit FolderChipView(const Folder &folder, QWidget *parent = nullptr);

    const Folder &folder() const { return m_folder; }

private:
    const Folder m_folder;
};

} // namespace tarvel
