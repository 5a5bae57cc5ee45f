#pragma once

#include "platform/cancellationtoken.h"
#include "platform/result.h"
#include "platform/uuid.h"

#include <QDir>
#include <QSize>
#include <QString>

#include <optional>

namespace tarvel {

// The image files the vision analysis sends for an asset: an image's small thumbnail, for a video a temporary
// JPEG of its poster frame, and for a drawing its stored thumbnail or a temporary JPEG of it drawn for the
// model. The analysis owns a temporary file and removes it when it is done.
class VisionImages final {
public:
    VisionImages() = delete;

    // The asset's small thumbnail in `thumbnailsDirectory` (the open library's; none when no library
    // is open, and then none is returned). Whether the file exists is not tested.
    static std::optional<QString> thumbnailPath(const std::optional<QString> &thumbnailsDirectory,
                                                const Uuid &assetId);

    // Writes the video's poster frame, fitted within 1600 by 1600 pixels, as a JPEG of quality 0.95
    // named "tarvel-vision-<asset ID>-<new UUID>.jpg" in `temporaryDirectory`, and returns its path.
    // None, and no file, when no frame can be read or the file cannot be written. Every call makes a
    // new file. Decodes video, so it runs on a worker thread.
    static std::optional<QString> makeVisionTempImage(const QString &video, const Uuid &assetId,
                                                      const QString &temporaryDirectory = QDir::tempPath());

    // A picture sent in place of the asset's own file.
    struct Picture {
        QString path;
        bool isTemporary = false; // made for this analysis, which removes it
    };
    // The picture sent for a drawing (an SVG drawing, a PDF document's first page) of `naturalSize`: the
    // asset's stored thumbnail (the small one, else the large one) when it has every pixel the model reads
    // (VisionPictureFit::drawnSize), as a drawing's thumbnail drawn at 1,200 pixels mostly does, so that no
    // drawing is made twice; else the drawing drawn at that size, within the drawing process's limits, into
    // a temporary JPEG named as makeVisionTempImage names its frames. Fails with the sentence that says why
    // the drawing was not drawn (the limit that stopped it). Draws, so it runs on a worker thread, and stops
    // soon after `cancellation` is cancelled.
    static Result<Picture> pictureOfDrawing(const QString &drawing, QSize naturalSize, const Uuid &assetId,
                                            const std::optional<QString> &thumbnailsDirectory,
                                            const CancellationToken &cancellation = CancellationToken(),
                                            const QString &temporaryDirectory = QDir::tempPath());
};

} // namespace tarvel
