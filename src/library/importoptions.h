#pragma once

#include "model/captureimportmetadata.h"
#include "platform/uuid.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace tarvel {

// What an import does with the assets it adds. The default value, which the file-import command passes,
// puts them nowhere and marks nothing.
struct ImportOptions {
    std::optional<Uuid> folderID;
    QList<Uuid> tagIDs;
    bool markAsFavorite = false;
    std::optional<QUrl> sourceURL;      // the page the content came from
    std::optional<QString> sourceTitle; // that page's title
    std::optional<QString> notes;
    std::optional<CaptureImportMetadata> captureMetadata; // carried unchanged from a web capture

    bool operator==(const ImportOptions &) const = default;
};

} // namespace tarvel
