#pragma once

#include "screens/modals/editlibraryform.h"

namespace tarvel {

// The edit library screen the Library settings tab shows as a sheet over the settings screen when it was
// given no way to ask the window for its edit modal: 400 wide, with smaller swatches. Saving and every
// cancel call `clearLibraryToEdit`, which ends the tab's editing and so closes the sheet.
class EditLibrarySheet final : public EditLibraryForm {
    Q_OBJECT

public:
    static constexpr int fixedWidth = 400;
    static constexpr double swatchDiameter = 20;

    EditLibrarySheet(LibraryStore &store, Library library, std::function<void()> clearLibraryToEdit,
                     QWidget *parent = nullptr);
};

} // namespace tarvel
