#pragma once

#include "design/tokenlabel.h"

#include <QString>

#include <optional>

namespace tarvel {

// The sentence under the inspector's preview that says why the shown asset's thumbnails were not drawn
// (a drawing too costly for the drawing's limits; the grid and the preview then show the generic picture)
// and how to have them drawn again. Hidden while there is nothing to tell.
class UndrawnThumbnailNote final : public TokenLabel {
    Q_OBJECT

public:
    explicit UndrawnThumbnailNote(QWidget *parent = nullptr);

    // Why the shown asset's thumbnails were not drawn (LibraryManager::undrawnThumbnails), or none.
    void showReason(const std::optional<QString> &notDrawn);
};

} // namespace tarvel
