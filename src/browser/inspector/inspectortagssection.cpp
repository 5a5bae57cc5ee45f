/*
 * Turns an asset's tag ids into chips by looking each one up in the library's tag list.
 */
#include "browser/inspector/inspectortagssection.h"

#include "browser/inspector/tagchipview.h"
#include "library/librarymanager.h"

#include <algorithm>

namespace tarvel {

InspectorTagsSection::InspectorTagsSection(LibraryManager &library, QWidget *parent)
    : ChipListSection(tr("Tags"), parent)
    , m_library(library) {}

void InspectorTagsSection::configure(const Asset &asset) {
    const QList<Tag> &tags = m_library.tags.get();
    QList<RemovableChipView *> chips;
    for (const Uuid &tagID : asset.tagIDs) {
        const auto tag = std::find_if(tags.begin(), tags.end(), [&](const Tag &candidate) { return candidate.id == tagID; });
        if (tag != tags.end())
            chips.append(new TagChipView(*tag));
    }
    // Runs for an empty list too, so an asset without tags still replaces the chips of the one
    // before.
    setChips(chips);
}

} // namespace tarvel
