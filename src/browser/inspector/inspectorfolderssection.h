#pragma once

#include "browser/inspector/chiplistsection.h"
#include "browser/inspector/inspectorsection.h"

namespace tarvel {

class LibraryManager;

// The inspector's "Folders" section: one chip per folder of the shown asset, in the asset's own order
// (ids of deleted folders give none), then the add chip.
class InspectorFoldersSection final : public ChipListSection, public InspectorSection {
    Q_OBJECT

public:
    explicit InspectorFoldersSection(LibraryManager &library, QWidget *parent = nullptr);

    // Rebuilds every chip from the asset's folder ids and the library's folders as they are now.
    void configure(const Asset &asset) override;

private:
    LibraryManager &m_library;
};

} // namespace tarvel
