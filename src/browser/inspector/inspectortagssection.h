#pragma once

#include "browser/inspector/chiplistsection.h"
#include "browser/inspector/inspectorsection.h"

namespace tarvel {

class LibraryManager;

// The inspector's "Tags" section: one chip per tag of the shown asset, in the asset's own order (an id
// listed twice gives two chips; an id without a tag in the library gives none), then the add chip.
class InspectorTagsSection final : public ChipListSection, public InspectorSection {
    Q_OBJECT

public:
    explicit InspectorTagsSection(LibraryManager &library, QWidget *parent = nullptr);

    // Rebuilds every chip from the asset's tag ids and the library's tags as they are now.
    void configure(const Asset &asset) override;

private:
    LibraryManager &m_library;
};

} // namespace tarvel
