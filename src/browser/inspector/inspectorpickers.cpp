/*
 * Connects the two chip sections and their pickers to the edit actions. A request from a section
 * opens a picker filled from the library's current copy of the shown asset; ticks, creations and
 * chip removals then go to the edit actions, which answer with the saved asset or nothing. That
 * answer, not the click itself, decides what the picker ticks and what assetSaved reports. Tags
 * and folders share one path, with Kind choosing the section, the picker and the edit.
 */
#include "browser/inspector/inspectorpickers.h"

#include "browser/inspector/addchipview.h"
#include "browser/inspector/chiplistsection.h"
#include "browser/inspector/inspectoreditactions.h"
#include "browser/inspector/inspectorfolderssection.h"
#include "browser/inspector/inspectortagssection.h"
#include "browser/popovers/itempickerpopover.h"
#include "library/assetlookup.h"
#include "library/librarymanager.h"

namespace tarvel {

namespace {

// Order and duplicates are lost, which is fine for ticks: only membership counts.
QSet<Uuid> idSet(const QList<Uuid> &ids) { return QSet<Uuid>(ids.begin(), ids.end()); }

} // namespace

// The library, the edit actions and both sections are held by reference and must outlive this
// object.
InspectorPickers::InspectorPickers(LibraryManager &library, InspectorEditActions &edits, InspectorTagsSection &tags,
                                   InspectorFoldersSection &folders, std::function<std::optional<Uuid>()> shownAsset,
                                   QObject *parent)
    : QObject(parent)
    , m_library(library)
    , m_edits(edits)
    , m_tags(tags)
    , m_folders(folders)
    , m_shownAsset(std::move(shownAsset)) {
    connect(&m_tags, &ChipListSection::addRequested, this, &InspectorPickers::openTagPicker);
    connect(&m_folders, &ChipListSection::addRequested, this, &InspectorPickers::openFolderPicker);
    connect(&m_tags, &ChipListSection::removeRequested, this, [this](const Uuid &id) { removeChip(Kind::tags, id); });
    connect(&m_folders, &ChipListSection::removeRequested, this,
            [this](const Uuid &id) { removeChip(Kind::folders, id); });
}

InspectorPickers::~InspectorPickers() {
    // The pickers are created without this object as parent, so they are deleted here. The
    // pointers clear themselves if a picker has already gone, and deleting null does nothing.
    delete m_tagPicker.data();
    delete m_folderPicker.data();
}

ItemPickerPopover *InspectorPickers::tagPicker() const { return m_tagPicker; }
ItemPickerPopover *InspectorPickers::folderPicker() const { return m_folderPicker; }

ChipListSection &InspectorPickers::section(Kind kind) const {
    // The cast gives both branches the common base type; without it the two section classes would
    // not convert to each other.
    return kind == Kind::tags ? static_cast<ChipListSection &>(m_tags) : m_folders;
}

void InspectorPickers::openTagPicker() { open(Kind::tags); }
void InspectorPickers::openFolderPicker() { open(Kind::folders); }

// Opens nothing when no asset is shown, when the library no longer lists it, or when the section
// has no add chip to anchor to.
void InspectorPickers::open(Kind kind) {
    const std::optional<Uuid> assetID = m_shownAsset();
    std::optional<Asset> asset;
    if (assetID) {
        const AssetList assets = m_library.assets.get();
        if (const qsizetype index = indexOfAsset(assets, *assetID); index >= 0)
            asset = assets[index];
    }
    AddChipView *anchor = section(kind).addButton();
    if (!asset || !anchor)
        return;
    // A reference to the member, so the assignments below store the new picker where tagPicker()
    // or folderPicker() finds it.
    QPointer<ItemPickerPopover> &slot = kind == Kind::tags ? m_tagPicker : m_folderPicker;
    if (slot) {
        slot->dismiss();
        // Deleted at once rather than later, so the old picker's connections end before the new
        // one is made.
        delete slot.data();
    }
    if (kind == Kind::tags) {
        auto *picker = new TagSearchPopover(m_library, idSet(asset->tagIDs));
        // The id is fixed when the picker opens, so a tag created later goes to the asset the
        // picker was made for, even if the inspector has moved on.
        connect(picker, &TagSearchPopover::createTagRequested, this, [this, id = asset->id](const QString &name, TagColor color) {
            showSaved(Kind::tags, m_edits.createTag(id, name, color));
        });
        slot = picker;
    } else {
        auto *picker = new FolderSearchPopover(m_library, idSet(asset->folderIDs));
        connect(picker, &FolderSearchPopover::createFolderRequested, this,
                [this, id = asset->id](const QString &name) { showSaved(Kind::folders, m_edits.createFolder(id, name)); });
        slot = picker;
    }
    // Each edit makes the section's "+" anew: the keyboard goes back to the one shown when the picker closes.
    slot->frame().setFocusReturn([chips = QPointer<ChipListSection>(&section(kind))]() -> QWidget * {
        // Runs when the picker closes, by which time the section may have been destroyed; the
        // guarded pointer then yields no widget.
        return chips ? chips->addButton() : nullptr;
    });
    connect(slot, &ItemPickerPopover::itemSelected, this, [this, kind](const Uuid &id) { toggled(kind, id, true); });
    connect(slot, &ItemPickerPopover::itemDeselected, this, [this, kind](const Uuid &id) { toggled(kind, id, false); });
    // Presented last, once the focus return and all signals are connected.
    slot->present(anchor);
}

void InspectorPickers::toggled(Kind kind, const Uuid &itemID, bool selected) {
    const std::optional<Uuid> assetID = m_shownAsset();
    if (!assetID)
        return;
    if (kind == Kind::tags)
        showSaved(kind, selected ? m_edits.addTag(*assetID, itemID) : m_edits.removeTag(*assetID, itemID));
    else
        showSaved(kind, selected ? m_edits.addFolder(*assetID, itemID) : m_edits.removeFolder(*assetID, itemID));
}

void InspectorPickers::removeChip(Kind kind, const Uuid &itemID) {
    const std::optional<Uuid> assetID = m_shownAsset();
    if (!assetID)
        return;
    // The section is not configured again afterwards, unlike in showSaved(), because the chip has
    // already left it.
    section(kind).removeChip(itemID); // at once, before the save
    const std::optional<Asset> saved =
        kind == Kind::tags ? m_edits.removeTag(*assetID, itemID) : m_edits.removeFolder(*assetID, itemID);
    if (!saved)
        return;
    ItemPickerPopover *picker = kind == Kind::tags ? m_tagPicker : m_folderPicker;
    // With tags A and B, removing B's chip saves the asset with A alone, so the picker is left
    // with only A ticked.
    if (picker)
        picker->setSelectedIDs(idSet(kind == Kind::tags ? saved->tagIDs : saved->folderIDs));
    emit assetSaved(*saved);
}

// Without a saved asset, nothing is updated or reported. When the inspector shows no asset, the
// empty id equals no saved id, so the section is left alone while the picker and the signal still
// follow the save.
void InspectorPickers::showSaved(Kind kind, const std::optional<Asset> &saved) {
    if (!saved)
        return;
    // A picker made for one asset may report after the inspector has moved on to another: the section
    // keeps showing the asset the inspector shows.
    if (saved->id == m_shownAsset()) {
        if (kind == Kind::tags)
            m_tags.configure(*saved);
        else
            m_folders.configure(*saved);
    }
    if (ItemPickerPopover *picker = kind == Kind::tags ? m_tagPicker : m_folderPicker)
        picker->setSelectedIDs(idSet(kind == Kind::tags ? saved->tagIDs : saved->folderIDs));
    // Emitted last, so listeners find the section and the picker already up to date.
    emit assetSaved(*saved);
}

} // namespace tarvel
