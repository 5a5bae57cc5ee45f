#include "library/thumbnailloader.h"

#include "media/imagedecoder.h"
#include "media/thumbnailfiles.h"
#include "media/vectorpicture.h"
#include "platform/futurefinished.h"
#include "platform/poolrun.h"

#include <QThreadPool>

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

QCoro::Task<std::optional<QImage>> ThumbnailLoader::loadDrawing(Uuid assetId, QString drawingFile,
                                                                int pixelSize) {
    const int side = drawingSizeFor(pixelSize);
    std::function<std::optional<QImage>()> draw = [drawingFile, side]() -> std::optional<QImage> {
        Result<QImage> drawn = VectorPicture::drawOnWhite(drawingFile, side);
        if (!drawn)
            return std::nullopt;
        return std::move(drawn).value();
    };
    return m_actor.call(&ThumbnailLoader::loadOnActor, this, drawingCacheKey(assetId, pixelSize), draw);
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
    const Decode decoding = runOnPool(QThreadPool::globalInstance(), std::move(decode));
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

} // namespace tarvel
