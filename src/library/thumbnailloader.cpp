#include "library/thumbnailloader.h"

#include "media/drawingqueue.h"
#include "media/imagedecoder.h"
#include "media/thumbnailfiles.h"
#include "media/vectorpicture.h"
#include "platform/futurefinished.h"
#include "platform/poolrun.h"
#include "platform/threadpools.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace tarvel {

namespace {

// Sizes are rounded down to multiples of 64 so that a view being resized asks for few distinct keys.
constexpr int decodeSizeStep = 64;

bool isUnlimited(int maxPixelSize, bool original) {
    return original || maxPixelSize < 1;
}

int decodeSizeFor(int maxPixelSize) {
    return std::max(maxPixelSize / decodeSizeStep * decodeSizeStep, decodeSizeStep);
}

// Drawings are drawn a little larger rather than smaller than asked: reduced when painted, they stay sharp.
constexpr int drawingSizeStep = 32;

int drawingSizeFor(int pixelSize) {
    return std::max((pixelSize + drawingSizeStep - 1) / drawingSizeStep * drawingSizeStep, drawingSizeStep);
}

// The decodes of thumbnail files, short and many (a screenful of cells at once).
QThreadPool &decodeThreads() {
    static QThreadPool *const pool = newThreadPool(QStringLiteral("Thumbnail decode"), QThread::idealThreadCount());
    return *pool;
}

} // namespace

ThumbnailLoader &ThumbnailLoader::shared() {
    static ThumbnailLoader *const loader = new ThumbnailLoader(ThumbnailCache::shared());
    return *loader;
}

ThumbnailLoader::ThumbnailLoader(ThumbnailCache &cache, Decoder decoder)
    : m_cache(cache)
    , m_decoder(std::move(decoder))
    , m_actor(QStringLiteral("ThumbnailLoader")) {
}

ThumbnailLoader::~ThumbnailLoader() {
    // Stopped first: its thread, which alone touches the drawings in flight, has ended when this reads them.
    m_actor.stop();
    for (const std::shared_ptr<Drawing> &drawing : std::as_const(m_drawings))
        drawing->withdrawal.cancel();
}

QCoro::Task<std::optional<QImage>> ThumbnailLoader::loadThumbnail(Uuid assetId, QString thumbnailsDirectory,
                                                                  bool full, int maxPixelSize,
                                                                  bool original) {
    const QString key = cacheKey(assetId, full, maxPixelSize, original);
    std::function<std::optional<QImage>()> decode;
    // Without a folder the file name alone would be looked up in the working directory.
    if (!thumbnailsDirectory.isEmpty()) {
        const QString file = full ? ThumbnailFiles::largeFilePath(thumbnailsDirectory, assetId)
                                  : ThumbnailFiles::smallFilePath(thumbnailsDirectory, assetId);
        const bool unlimited = isUnlimited(maxPixelSize, original);
        decode = [decoder = m_decoder, file, size = unlimited ? 0 : decodeSizeFor(maxPixelSize), unlimited] {
            return decoder(file, size, unlimited);
        };
    }
    return m_actor.call(&ThumbnailLoader::loadOnActor, this, key, decode);
}

bool ThumbnailLoader::covers(const QImage &thumbnail, int maxPixelSize) {
    // The file is decoded to the size's step, never enlarged: smaller than the step, it was smaller.
    return std::max(thumbnail.width(), thumbnail.height()) >= decodeSizeFor(maxPixelSize);
}

bool ThumbnailLoader::servesDrawing(const QImage &thumbnail, int maxPixelSize, QSize naturalSize) {
    return covers(thumbnail, maxPixelSize) ||
           (!naturalSize.isEmpty() && std::max(thumbnail.width(), thumbnail.height()) >=
                                          std::max(naturalSize.width(), naturalSize.height()));
}

QCoro::Task<std::optional<QImage>> ThumbnailLoader::loadDrawing(Uuid assetId, QString drawingFile,
                                                                int pixelSize, CancellationToken cancellation) {
    return m_actor.call(&ThumbnailLoader::drawOnActor, this, drawingCacheKey(assetId, pixelSize), drawingFile,
                        drawingSizeFor(pixelSize), cancellation);
}

QString ThumbnailLoader::drawingCacheKey(const Uuid &assetId, int pixelSize) {
    return assetId.toString() + QStringLiteral("_d") + QString::number(drawingSizeFor(pixelSize));
}

QString ThumbnailLoader::cacheKey(const Uuid &assetId, bool full, int maxPixelSize, bool original) {
    QString key = assetId.toString();
    if (full)
        key += QStringLiteral("_full");
    if (isUnlimited(maxPixelSize, original))
        return key;
    return key + QStringLiteral("_s") + QString::number(decodeSizeFor(maxPixelSize));
}

std::optional<QImage> ThumbnailLoader::decodeThumbnail(const QString &file, int decodeSize, bool unlimited) {
    Result<QImage> decoded = ImageDecoder::decode(file, unlimited ? 0 : decodeSize);
    if (!decoded || decoded->isNull())
        return std::nullopt;
    return std::move(decoded).value();
}

QCoro::Task<std::optional<QImage>>
ThumbnailLoader::loadOnActor(QString key, std::function<std::optional<QImage>()> decode) {
    // The cache is asked and filled here, on the actor's thread: at launch the main thread lays out and
    // paints the grid, and the first thumbnails waited for two of its turns before they could be shown.
    if (std::optional<QImage> cached = m_cache.image(key))
        co_return cached;

    // Joined requests neither cache nor touch m_inFlight: the request that started the decode does both.
    if (const auto running = m_inFlight.constFind(key); running != m_inFlight.cend()) {
        const Decode joined = *running;
        co_return co_await futureFinished(joined);
    }

    if (!decode)
        co_return std::nullopt;
    const Decode decoding = runOnPool(&decodeThreads(), std::move(decode));
    m_inFlight.insert(key, decoding);
    const std::optional<QImage> image = co_await futureFinished(decoding);

    // Removed before the image reaches the cache: a request for the key arriving in between decodes again,
    // and its later insert simply replaces this one.
    m_inFlight.remove(key);
    if (!image)
        co_return std::nullopt;
    m_cache.insert(*image, key);
    co_return image;
}

ThumbnailLoader::FileVersion ThumbnailLoader::versionOf(const QString &file) {
    const QFileInfo info(file);
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

QCoro::Task<std::optional<QImage>> ThumbnailLoader::drawOnActor(QString key, QString drawingFile, int side,
                                                                CancellationToken cancellation) {
    if (std::optional<QImage> cached = m_cache.image(key))
        co_return cached;
    if (cancellation.isCancelled())
        co_return std::nullopt;
    // A drawing that failed fails again, at the cost of its whole limit for a costly one: a cell asked
    // each time it was shown.
    const FileVersion version = versionOf(drawingFile);
    if (failedBefore(drawingFile, version, side))
        co_return std::nullopt;

    std::shared_ptr<Drawing> drawing = m_drawings.value(key);
    // One withdrawn already is not joined: it is ending without its picture.
    if (!drawing || drawing->withdrawal.isCancelled()) {
        drawing = std::make_shared<Drawing>();
        drawing->drawn = DrawingQueue::shared().draw(
            [drawingFile, side](const CancellationToken &withdrawal) {
                return VectorPicture::drawOnWhite(drawingFile, side, withdrawal);
            },
            drawing->withdrawal);
        m_drawings.insert(key, drawing);
    }
    ++drawing->requests;
    const CancellationToken::Registration withdrawing = cancellation.onCancel(m_actor.context(), [drawing] {
        if (--drawing->requests == 0)
            drawing->withdrawal.cancel();
    });
    const QFuture<Result<QImage>> drawn = drawing->drawn;
    const Result<QImage> image = co_await futureFinished(drawn);

    // Each request that resumes does the same, the first one for all.
    if (m_drawings.value(key) == drawing)
        m_drawings.remove(key);
    if (!image) {
        if (!drawing->withdrawal.isCancelled())
            noteFailure(drawingFile, version, side);
        co_return std::nullopt;
    }
    // A failure at a larger side of this version still holds; one of a former version is forgotten.
    if (const auto known = m_failedDrawings.constFind(drawingFile);
        known != m_failedDrawings.cend() && known->version != version)
        m_failedDrawings.remove(drawingFile);
    m_cache.insert(*image, key);
    co_return *image;
}

bool ThumbnailLoader::failedBefore(const QString &file, const FileVersion &version, int side) const {
    const auto failed = m_failedDrawings.constFind(file);
    return failed != m_failedDrawings.cend() && failed->version == version && side >= failed->side;
}

void ThumbnailLoader::noteFailure(const QString &file, const FileVersion &version, int side) {
    // The cost of a drawing grows with its pixels: what failed at one side fails at every larger one.
    const auto known = m_failedDrawings.constFind(file);
    if (known == m_failedDrawings.cend() || known->version != version || side < known->side)
        m_failedDrawings.insert(file, FailedDrawing{version, side});
}

} // namespace tarvel
