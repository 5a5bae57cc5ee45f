#pragma once

#include "platform/uuid.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace tarvel {

// An asset's colour palette, which the colour filter and the inspector read: the dominant colours of its
// small thumbnail, the picture every view shows of it. Empty when the asset has no small thumbnail that
// decodes. Decodes a file, so it runs on a worker thread.
QStringList thumbnailPalette(const QString &thumbnailsDirectory, const Uuid &assetID);
// The same of a small thumbnail still in memory, as its file shows it once written (a JPEG: see-through
// parts white), without decoding the file back.
QStringList thumbnailPalette(const QImage &smallThumbnail);

} // namespace tarvel
