#pragma once

#include "screens/modals/editlibraryform.h"

namespace tarvel {

// The edit library screen the window shows in its modal stack ("TarvelEditLibraryModal"), as wide as its
// card (480) with the create screen's swatches. `onDismiss` closes the card.
class EditLibrarySheetWrapper final : public EditLibraryForm {
    Q_OBJECT

public:
    EditLibrarySheetWrapper(LibraryStore &store, Library library, std::function<void()> onDismiss,
                            QWidget *parent = nullptr);
};

} // namespace tarvel
