// The edit library screen of the window's modal stack.

#include "screens/modals/editlibrarysheetwrapper.h"

#include "screens/modals/librarynamecolorsection.h"

namespace tarvel {

EditLibrarySheetWrapper::EditLibrarySheetWrapper(LibraryStore &store, Library library,
                                                 std::function<void()> onDismiss, QWidget *parent)
    : EditLibraryForm(store, std::move(library), LibraryNameColorSection::defaultSwatchDiameter,
                      std::move(onDismiss), parent) {}

} // namespace tarvel
