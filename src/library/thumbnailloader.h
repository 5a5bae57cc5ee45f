#pragma once

#include "library/thumbnailcache.h"
#include "platform/actorexecutor.h"
#include "platform/cancellationtoken.h"
#include "platform/result.h"
#include "platform/uuid.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvel {

// Turns a request for an asset's thumbnail file at a pixel size into a decoded image, off the main thread
// and through the thumbnail cache. However many views ask for one cache key at once, the file is decoded
// once for all of them.
//
// An actor: its own thread computes keys, keeps the decodes and drawings in flight and reads and fills the
// cache (which is safe across threads); the decodes run on threads of the loader's own and the drawings on
// the drawing queue, never on Qt's global pool, where Qt 6.4 scales and converts the window's images and
// waits for them.
class ThumbnailLoader final {
public:
    // Decodes the thumbnail file at `file` to at most `decodeSize` pixels on its longer side, or at its
    // stored size when `unlimited`; none when the file is missing or not an image. Called on pool threads.
    using Decoder = std::function<std::optional<QImage>(const QString &file, int decodeSize, bool unlimited)>;

    // The one loader of the application, filling ThumbnailCache::shared(); never destroyed.
    static ThumbnailLoader &shared();

    // `cache` must outlive the loader.
    explicit ThumbnailLoader(ThumbnailCache &cache, Decoder decoder = &ThumbnailLoader::decodeThumbnail);
    // Withdraws the drawings still in flight, their processes ended.
    ~ThumbnailLoader();
    Q_DISABLE_COPY_MOVE(ThumbnailLoader)

    // The small ("<ID>.jpg") or, with `full`, the large ("<ID>_full.jpg") thumbnail of the asset in
    // `thumbnailsDirectory` (the open library's "Library/Thumbnails"), decoded to `maxPixelSize` rounded
    // down to a multiple of 64 (at least 64), or at its stored size when `original` or `maxPixelSize` < 1.
    // Answered from the cache when it holds the key; a decoded image is cached. None, with nothing cached,
    // when the file cannot be read or no folder is given; the next request tries again. The caller
    // resumes on its own thread.
    QCoro::Task<std::optional<QImage>> loadThumbnail(Uuid assetId, QString thumbnailsDirectory, bool full,
                                                     int maxPixelSize, bool original);

    // The cache key of such a request: "<ID>" or "<ID>_full", followed by "_s<size>" unless it is for the
    // stored size. Views use it to look the cache up themselves before they ask the loader.
    static QString cacheKey(const Uuid &assetId, bool full, int maxPixelSize, bool original);

    // Whether `thumbnail`, the small thumbnail loaded for `maxPixelSize`, has the pixels a request of that
    // size shows: the stored picture was at least that large. Where it was not (a small drawing's, made at
    // its natural size), the drawing is drawn for the pixels shown.
    static bool covers(const QImage &thumbnail, int maxPixelSize);
    // Whether `thumbnail`, the small thumbnail of a drawing of `naturalSize` loaded for `maxPixelSize`, is all
    // a view that never enlarges a drawing past its natural size shows: it covers the size, or it holds the
    // drawing at its natural size (a small drawing's, as its import drew it), which a drawing would only
    // enlarge.
    static bool servesDrawing(const QImage &thumbnail, int maxPixelSize, QSize naturalSize);

    // The asset's drawing (an SVG drawing, a PDF's first page) in `drawingFile` (its file in the library),
    // drawn on white with `pixelSize` pixels, rounded up to a multiple of 32, on its longer side: a drawing
    // has no pixels of its own, and its thumbnail file, made at its natural size, showed a 16-pixel icon as
    // blocks in a cell of 150 pixels. Drawn on the drawing queue, the newest request first; requests for
    // one key share one drawing, which is withdrawn (its process ended) once every request for it is
    // cancelled. Cached under drawingCacheKey; none when it cannot be drawn or was withdrawn. A drawing that
    // failed is not drawn again at that size or a larger one until its file changes: a drawing too costly for
    // the inspector's box may still fit its limits in a cell.
    QCoro::Task<std::optional<QImage>> loadDrawing(Uuid assetId, QString drawingFile, int pixelSize,
                                                   CancellationToken cancellation);
    static QString drawingCacheKey(const Uuid &assetId, int pixelSize);

    // The default Decoder: reads the file with the library's image decoder.
    static std::optional<QImage> decodeThumbnail(const QString &file, int decodeSize, bool unlimited);

private:
    using Decode = QFuture<std::optional<QImage>>;
    // A drawing in flight, shared by the requests for its key.
    struct Drawing {
        QFuture<Result<QImage>> drawn;
        CancellationToken withdrawal;
        int requests = 0; // not yet cancelled
    };
    // What tells a file's versions apart: a failed drawing is drawn again once its file changed.
    struct FileVersion {
        qint64 size = -1;
        qint64 modified = 0;
        bool operator==(const FileVersion &) const = default;
    };
    static FileVersion versionOf(const QString &file);
    // The smallest side a version of a file failed to be drawn at.
    struct FailedDrawing {
        FileVersion version;
        int side = 0;
    };
    // Whether `file`, as it is now, failed to be drawn at `side` or a smaller side.
    bool failedBefore(const QString &file, const FileVersion &version, int side) const;
    void noteFailure(const QString &file, const FileVersion &version, int side);

    // Run on the actor's thread: the image cached under `key`, else `decode`'s on the pool (none: nothing
    // to decode).
    QCoro::Task<std::optional<QImage>> loadOnActor(QString key,
                                                   std::function<std::optional<QImage>()> decode);
    QCoro::Task<std::optional<QImage>> drawOnActor(QString key, QString drawingFile, int side,
                                                   CancellationToken cancellation);
    ThumbnailCache &m_cache;
    const Decoder m_decoder;
    // Actor's thread only.
    QHash<QString, Decode> m_inFlight; // at most one decode per key
    QHash<QString, std::shared_ptr<Drawing>> m_drawings; // at most one drawing per key
    QHash<QString, FailedDrawing> m_failedDrawings;      // by file
    ActorExecutor m_actor;             // last member: stops before the state its calls use goes
};

} // namespace tarvel
