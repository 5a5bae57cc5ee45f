// The edit library sheet of the settings screen.

#include "screens/modals/editlibrarysheet.h"

namespace tarvel {

EditLibrarySheet::EditLibrarySheet(LibraryStore &store, Library library, std::function<void()> clearLibraryToEdit,
                                   QWidget *parent)
    : EditLibraryForm(store, std::move(library), swatchDiameter, std::move(clearLibraryToEdit), parent) {
    setFixedWidth(fixedWidth);
}

} // namespace tarvel
