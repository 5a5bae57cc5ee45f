#pragma once

#include "platform/uuid.h"

#include <QUrl>

#include <optional>

namespace tarvel {

// One asset waiting for the label and text-recognition pass. The locations are file URLs
// (QUrl::fromLocalFile), the form in which the image readers of that pass take them.
struct ProcessingItem {
    Uuid assetID;
    QUrl thumbnailURL;
    std::optional<QUrl> originalURL;

    bool operator==(const ProcessingItem &) const = default;
};

} // namespace tarvel
