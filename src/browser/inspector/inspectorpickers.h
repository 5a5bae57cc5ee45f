#pragma once

#include "platform/uuid.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace tarvel {

class ChipListSection;
class FolderSearchPopover;
class InspectorEditActions;
class InspectorFoldersSection;
class InspectorTagsSection;
class ItemPickerPopover;
class LibraryManager;
struct Asset;

// The inspector's tag and folder chips and pickers: opens the tag (folder) picker under the add chip of
// its section, and turns each tick, untick and "Create" in a picker and each chip's remove button into an
// edit of the shown asset through the edit actions. After an edit the section shows the asset as saved
// (a removed chip leaves at once, before the save) and an open picker ticks what the asset now has. The
// last picker of each kind is kept until the next one of its kind replaces it.
class InspectorPickers final : public QObject {
    Q_OBJECT

public:
    // `shownAsset` answers the id of the asset the inspector shows now, none in its empty state.
    InspectorPickers(LibraryManager &library, InspectorEditActions &edits, InspectorTagsSection &tags,
                     InspectorFoldersSection &folders, std::function<std::optional<Uuid>()> shownAsset,
                     QObject *parent = nullptr);
    ~InspectorPickers() override;

    void openTagPicker();
    void openFolderPicker();
    // The picker last opened of each kind, if any.
    ItemPickerPopover *tagPicker() const;
    ItemPickerPopover *folderPicker() const;

signals:
    // An asset was saved with this change: the shown one, or the one a picker was made for.
    void assetSaved(const Asset &asset);

private:
    enum class Kind { tags, folders };

    void open(Kind kind);
    // Shows the saved asset in the section of `kind` and ticks its items in that kind's picker.
    void showSaved(Kind kind, const std::optional<Asset> &saved);
    void removeChip(Kind kind, const Uuid &itemID);
    void toggled(Kind kind, const Uuid &itemID, bool selected);
    ChipListSection &section(Kind kind) const;

    LibraryManager &m_library;
    InspectorEditActions &m_edits;
    InspectorTagsSection &m_tags;
    InspectorFoldersSection &m_folders;
    std::function<std::optional<Uuid>()> m_shownAsset;
    QPointer<ItemPickerPopover> m_tagPicker;
    QPointer<ItemPickerPopover> m_folderPicker;
};

} // namespace tarvel
