#pragma once

#include "library/thumbnailcache.h"
#include "platform/actorexecutor.h"
#include "platform/uuid.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace tarvel {

// Turns a request for an asset's thumbnail file at a pixel size into a decoded image, off the main thread
// and through the thumbnail cache. However many views ask for one cache key at once, the file is decoded
// once for all of them.
//
// An actor: its own thread computes keys, keeps the decodes in flight and reads and fills the cache (which
// is safe across threads); the decodes run on the shared thread pool.
class ThumbnailLoader final {
public:
    // Decodes the thumbnail file at `file` to at most `decodeSize` pixels on its longer side, or at its
    // stored size when `unlimited`; none when the file is missing or not an image. Called on pool threads.
    using Decoder = std::function<std::optional<QImage>(const QString &file, int decodeSize, bool unlimited)>;

    // The one loader of the application, filling ThumbnailCache::shared(); never destroyed.
    static ThumbnailLoader &shared();

    // `cache` must outlive the loader.
    explicit ThumbnailLoader(ThumbnailCache &cache, Decoder decoder = &ThumbnailLoader::decodeThumbnail);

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

    // The asset's drawing (an SVG drawing, a PDF's first page) in `drawingFile` (its file in the library),
    // drawn on white with `pixelSize` pixels, rounded up to a multiple of 32, on its longer side: a drawing
    // has no pixels of its own, and its thumbnail file, made at its natural size, showed a 16-pixel icon as
    // blocks in a cell of 150 pixels. Cached under drawingCacheKey; none when it cannot be drawn.
    QCoro::Task<std::optional<QImage>> loadDrawing(Uuid assetId, QString drawingFile, int pixelSize);
    static QString drawingCacheKey(const Uuid &assetId, int pixelSize);

    // The default Decoder: reads the file with the library's image decoder.
    static std::optional<QImage> decodeThumbnail(const QString &file, int decodeSize, bool unlimited);

private:
    using Decode = QFuture<std::optional<QImage>>;

    // Run on the actor's thread: the image cached under `key`, else `decode`'s on the pool (none: nothing
    // to decode).
    QCoro::Task<std::optional<QImage>> loadOnActor(QString key,
                                                   std::function<std::optional<QImage>()> decode);
    ThumbnailCache &m_cache;
    const Decoder m_decoder;
    QHash<QString, Decode> m_inFlight; // actor's thread only; at most one decode per key
    ActorExecutor m_actor;             // last member: stops before the state its calls use goes
};

} // namespace tarvel
