#pragma once

#include "media/drawingprocess.h"
#include "model/asset.h"
#include "model/thumbnailquality.h"
#include "platform/cancellationtoken.h"
#include "platform/result.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tarvel {

// `image` reduced so that its longer side is at most `maxPixelSize`, keeping its aspect ratio (sides
// truncated to whole pixels) with smooth scaling; the image itself when it fits already, since images
// are never enlarged. A null image when the reduced size would have no pixels. Any thread.
QImage scaleImageToFit(const QImage &image, double maxPixelSize);

// The thumbnails of a drawing whose picture outgrew an import's share of the limits and was set aside with
// its process (DrawingProcess::draw), and the drawing they are drawn for: ThumbnailGenerator::
// finishDrawingThumbnails() writes them. Its process ends with it when it was not finished.
struct SetAsideThumbnails {
    std::unique_ptr<DrawingProcess> process;
    QSize naturalSize;
    ThumbnailQuality quality;
};

// Writes the thumbnail files of one asset (see ThumbnailFiles) from its file in the library. Nothing
// fails: a thumbnail that cannot be made is simply not written (a picture whose file is at fault says why),
// and one made that cannot be written (a full disk) leaves no part of a file and says why. Decodes images and
// video, so it runs on a worker thread.
class ThumbnailGenerator final {
public:
    ThumbnailGenerator() = delete;

    // Why thumbnails that were to be written are not, each none when nothing stood in the way.
    struct Shortfall {
        // A drawing's were not drawn (nothing was written then): the sentence that says why.
        std::optional<QString> notDrawn;
        // Made but not written: the system's reason ("No space left on device").
        std::optional<QString> notWritten;
        // A picture's were not made, as its file cannot be read for a reason of its own (damaged, cut short):
        // the reader's reason, without the path. A reader's limit (its allocation limit, memory) leaves it none.
        std::optional<QString> unreadable;
    };

    // A drawing's thumbnails: the drawing's natural size, and what kept them from being written; when their
    // picture was set aside (notDrawn says at which limit), what finishes them.
    struct DrawingThumbnails {
        QSize naturalSize;
        std::optional<QString> notDrawn;
        std::optional<QString> notWritten;
        // The small thumbnail's palette, taken from it as drawn; empty when it was not drawn.
        QStringList palette;
        std::shared_ptr<SetAsideThumbnails> setAside = {};
    };

    // Reads the asset's id and stored width and height. Without `overwrite`, an asset that already
    // has its small thumbnail keeps both files untouched; with it, both are removed first. The
    // thumbnails folder is never created: without it nothing is written. A drawing's process ends soon
    // after `cancellation` is cancelled, and nothing is drawn then.
    static Shortfall generateThumbnails(const Asset &asset, const QString &file,
                                        const QString &thumbnailsDirectory, ThumbnailQuality quality,
                                        bool overwrite,
                                        const CancellationToken &cancellation = CancellationToken());
    // Writes the thumbnail files of the asset `assetID` from its SVG drawing `file`, drawn at their own
    // sizes within `share` of the drawing process's limits, and returns the drawing's natural size: one run
    // of the drawing process gives both. Whether the drawing is tall is read from its natural size. A picture
    // set aside at an import's share (DrawingProcess::draw) writes nothing yet and comes with what finishes it.
    // Fails, writing nothing, with the sentence that says why, only when the drawing cannot be read.
    static Result<DrawingThumbnails>
    generateDrawingThumbnails(const Uuid &assetID, const QString &file, const QString &thumbnailsDirectory,
                              ThumbnailQuality quality, const CancellationToken &cancellation = CancellationToken(),
                              DrawingProcess::Share share = DrawingProcess::Share::whole);
    // Writes the thumbnail files of the asset `assetID` whose picture generateDrawingThumbnails set aside,
    // drawn to its end by the process that began it, under the whole limits; `cancellation` ends it.
    static DrawingThumbnails finishDrawingThumbnails(const Uuid &assetID, SetAsideThumbnails &setAside,
                                                     const QString &thumbnailsDirectory,
                                                     const CancellationToken &cancellation);

private:
    // Writes the thumbnails of the asset `assetID` from `image`, its drawing's picture drawn for `quality`.
    static DrawingThumbnails writeDrawingThumbnails(const Uuid &assetID, QSize naturalSize, const Result<QImage> &image,
                                                    const QString &thumbnailsDirectory, ThumbnailQuality quality);
    static VoidResult writeTallThumbnails(const QImage &whole, int largeLongSide, int topRows,
                                          const QString &smallPath, const QString &largePath,
                                          QImage *small = nullptr);
    static Shortfall generateTallImageThumbnails(const Asset &asset, const QString &file,
                                                 const QString &smallPath, const QString &thumbnailsDirectory,
                                                 ThumbnailQuality quality);
    static VoidResult generateVideoThumbnail(const QString &video, const QString &smallPath);
};

} // namespace tarvel
