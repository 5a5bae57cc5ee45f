#include "browser/preview/previewimageloader.h"

#include "browser/grid/assetgridservices.h"
#include "library/librarymanager.h"
#include "library/thumbnailcache.h"
#include "library/thumbnailloader.h"
#include "media/drawingprocess.h"
#include "media/imagedecoder.h"
#include "media/vectorpicture.h"
#include "platform/poolrun.h"
#include "platform/threadpools.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QFileInfo>

#include <chrono>
#include <cmath>

namespace tarvel {

namespace {

// The picture's own size: the file's when it was read, else the asset's recorded one. A thumbnail's
// shape says only which way up the picture is (a file stored sideways is recorded as stored): the
// thumbnail of a tall picture shows just its top, so its shape is not the picture's.
QSize naturalSizeOf(const Asset &asset, QSize imageSize, QSize fileSize) {
    const QSize known = fileSize.isValid() && !fileSize.isEmpty() ? fileSize : QSize(asset.width, asset.height);
    if (known.isEmpty() || imageSize.isEmpty())
        return imageSize;
    const auto shape = [](QSize size) { return std::log(double(size.width()) / size.height()); };
    const bool turned = std::abs(shape(known.transposed()) - shape(imageSize)) < std::abs(shape(known) - shape(imageSize));
    return turned ? known.transposed() : known;
}

} // namespace

// On the global pool a decode waited behind every thumbnail the grid had asked for, and held a thread
// that the main thread's own large fills and smooth scalings are split over, stalling its frames. It also
// landed on whichever thread had waited longest: one that had never held a picture that large met its
// ten megabytes as fresh pages, and faulting them in cost as much again as the decode (about 80 ms of CPU
// for a 12-megapixel photo instead of 40, on a virtual machine). These threads stay for the process's
// life, so the memory of one decode is at hand for the next. The second is for a decode of a newer asset
// while a stale one still runs.
QThreadPool &PreviewImageLoader::decodeThreads() {
    static QThreadPool *const pool = [] {
        QThreadPool *threads = newThreadPool(QStringLiteral("Preview decode"), 2);
        threads->setExpiryTimeout(-1);
        return threads;
    }();
    return *pool;
}

PreviewImageLoader::PreviewImageLoader(AssetGridServices &services, QObject *parent)
    : QObject(parent)
    , decoder([](const QString &path, int maxPixelSize, const TopRows &top, const CancellationToken &cancellation) {
        return ImageDecoder::decode(path, maxPixelSize, top, cancellation);
    })
    , m_services(services) {}

PreviewImageLoader::~PreviewImageLoader() { cancel(); }

void PreviewImageLoader::cancel() {
    ++m_generation;
    m_decodeCancellation.cancel();
    m_thumbnailTask.cancel();
    // As the drawing's: a stale decode is no longer one the whole file's decode waits for.
    m_decodeTask.cancel();
    m_decodeTask = {};
    m_wholeFileAsked = false;
    // The drawing's own token ends its process; the task, whose result is stale now, is no longer one a new
    // request waits for.
    m_drawingCancellation.cancel();
    m_drawingTask = {};
    m_shownSide = 0;
    m_drawnSide = 0;
    m_pendingSide = 0;
    m_refusedSide = 0;
    m_costedSide = 0;
    m_costSeconds = 0;
}

void PreviewImageLoader::load(const Asset &asset, int maxPixelSize, int rowsInSight) {
    loadThumbnailOnly(asset);
    if (!m_path) {
        fail(tr("The file of this asset is not in the library."));
        return;
    }
    startDecode(*m_path, maxPixelSize, rowsInSight);
}

void PreviewImageLoader::loadThumbnailOnly(const Asset &asset) {
    cancel();
    m_asset = asset;
    m_isDrawing = asset.fileType == FileType::svg || asset.fileType == FileType::pdf;
    m_naturalSize = {};
    m_bestQuality = PreviewPicture::Quality::thumbnail;
    m_errorText.clear();
    // Every path to the file goes through the library, which refuses one that leads out of its folder.
    m_path.reset();
    if (const std::optional<QUrl> file = m_services.library.assetFileURL(asset))
        m_path = file->toLocalFile();
    const quint64 generation = m_generation;

    const QString key = ThumbnailLoader::cacheKey(asset.id, false, 0, false);
    if (std::optional<QImage> cached = m_services.thumbnailCache.image(key))
        report({*cached, naturalSizeOf(asset, cached->size(), {}), PreviewPicture::Quality::thumbnail}, generation);
    else
        m_thumbnailTask =
            startTask(this, [this, asset, generation] { return loadThumbnail(asset, generation); });
}

void PreviewImageLoader::loadFullResolution() {
    if (!m_path || m_wholeFileAsked || m_bestQuality == PreviewPicture::Quality::full)
        return;
    // While no decode runs, only a reduced picture has more to give: a video's poster frame has no file to
    // decode here, and a file that failed has shown its reason.
    const bool firstDecodeRunning = m_decodeTask.isRunning();
    if (!firstDecodeRunning && m_bestQuality != PreviewPicture::Quality::reduced)
        return;
    m_wholeFileAsked = true;
    // The running decode starts the whole file's when it ends (finishDecode): stopped now, the work it has
    // done would be thrown away, and its picture, sharper than the thumbnail, comes first.
    if (!firstDecodeRunning)
        startDecode(*m_path, 0, 0);
}

void PreviewImageLoader::drawAt(int longSide) {
    const int side = affordableSide(longSide);
    if (!m_isDrawing || !m_path || m_bestQuality < PreviewPicture::Quality::reduced || side <= m_drawnSide)
        return;
    if (m_drawingTask.isRunning()) {
        m_pendingSide = std::max(m_pendingSide, side);
        return;
    }
    startDrawing(side);
}

int PreviewImageLoader::affordableSide(int longSide) const {
    int side = std::min(longSide, VectorPicture::largestSide);
    // A drawing's cost grows with its pixels, the square of its side; the first picture's cost on the wall
    // clock, which is no less than its processor time, names the side that fits half the drawing's processor
    // time, leaving the rest to a machine busier than it was then. Of a picture smaller than a screen the
    // cost is mostly the process's start and the drawing's reading, and says little of its pixels': it is
    // taken as that of a picture of a screen's size.
    if (m_costedSide > 0 && m_costSeconds > 0) {
        constexpr int smallestCostedSide = 1024;
        const double budget = std::chrono::duration<double>(DrawingProcess::limits.processorTime).count() / 2;
        const double fitting =
            std::max(m_costedSide, smallestCostedSide) * std::sqrt(budget / m_costSeconds);
        side = std::min(side, std::max(m_costedSide, int(std::min(fitting, double(VectorPicture::largestSide)))));
    }
    // Half the pixels of the smallest size refused.
    return m_refusedSide > 0 ? std::min(side, int(m_refusedSide / M_SQRT2)) : side;
}

void PreviewImageLoader::startDrawing(int longSide) {
    m_drawnSide = longSide;
    m_pendingSide = 0;
    m_drawingCancellation = CancellationToken();
    QFuture<Result<QImage>> drawing =
        runOnPool(&decodeThreads(), [path = *m_path, longSide, cancellation = m_drawingCancellation] {
            // The thread's edge: whatever the drawing throws (memory it cannot have) fails this picture only.
            try {
                return VectorPicture::draw(path, longSide, cancellation);
            } catch (...) {
                return Result<QImage>::failure(QStringLiteral("No memory to draw %1").arg(path));
            }
        });
    const quint64 generation = m_generation;
    m_drawingTask = startTask(
        this, [this, drawing, longSide, generation] { return finishDrawing(drawing, longSide, generation); });
}

QCoro::Task<void> PreviewImageLoader::finishDrawing(QFuture<Result<QImage>> drawing, int longSide,
                                                    quint64 generation) {
    QPointer<PreviewImageLoader> self(this);
    QFuture<Result<QImage>> finishing = drawing;
    co_await std::move(finishing);
    if (!self || generation != m_generation)
        co_return; // the user has left the asset
    const Result<QImage> drawn = drawing.result();
    const bool refused = !drawn || drawn->isNull();
    if (refused) {
        // The picture shown stays, and the drawing is tried again smaller, as far as it is still sharper.
        m_refusedSide = longSide;
        m_drawnSide = m_shownSide;
    } else {
        report({*drawn, m_naturalSize, PreviewPicture::Quality::full}, generation);
    }
    const int next = affordableSide(std::max(m_pendingSide, refused ? longSide : 0));
    m_pendingSide = 0;
    if (next > m_drawnSide)
        startDrawing(next);
}

QCoro::Task<void> PreviewImageLoader::loadThumbnail(Asset asset, quint64 generation) {
    const std::optional<QUrl> folder = m_services.library.thumbnailsDirectory();
    if (!folder)
        co_return;
    QPointer<PreviewImageLoader> self(this);
    const QString thumbnails = folder->toLocalFile();
    const std::optional<QImage> image =
        co_await m_services.thumbnailLoader.loadThumbnail(asset.id, thumbnails, false, 0, false);
    if (!self || !image || generation != m_generation || m_bestQuality != PreviewPicture::Quality::thumbnail)
        co_return; // stale, or the sharp picture came first
    report({*image, naturalSizeOf(asset, image->size(), {}), PreviewPicture::Quality::thumbnail}, generation);
}

void PreviewImageLoader::startDecode(const QString &path, int maxPixelSize, int rowsInSight) {
    // The decode starts now, on the preview's threads; only the wait for it goes through the event loop.
    // Its last result is the picture; one before it is the top of a tall picture.
    const quint64 generation = m_generation;
    m_decodeCancellation = CancellationToken();
    QFuture<Decoded> decoding = runOnPoolWithPromise<Decoded>(
        &decodeThreads(),
        [decodeFile = decoder, path, maxPixelSize, rowsInSight,
         cancellation = m_decodeCancellation](QPromise<Decoded> &promise) {
            // The thread's edge: whatever the decode throws (memory it cannot have) fails this picture, not
            // the process.
            try {
                promise.addResult(
                    decodeOnThread(decodeFile, path, maxPixelSize, rowsInSight, cancellation, promise));
            } catch (...) {
                promise.addResult(Decoded{{}, unreadableText(), {}});
            }
        });
    m_decodeWatcher.disconnect(this);
    connect(&m_decodeWatcher, &QFutureWatcher<Decoded>::resultReadyAt, this, [this, generation](int index) {
        reportTop(m_decodeWatcher.resultAt(index), generation);
    });
    m_decodeWatcher.setFuture(decoding);
    m_decodeTask = startTask(this, [this, decoding, maxPixelSize, generation] {
        return finishDecode(decoding, maxPixelSize, generation);
    });
}

void PreviewImageLoader::reportTop(const Decoded &decoded, quint64 generation) {
    // The whole picture may have come first; its top is then of no use.
    if (!decoded.top || generation != m_generation || m_bestQuality >= PreviewPicture::Quality::top ||
        decoded.fileSize.isEmpty())
        return;
    // Only files read as stored come in parts: the file's size is the picture's.
    report({decoded.image, decoded.fileSize, PreviewPicture::Quality::top}, generation);
}

QString PreviewImageLoader::unreadableText() {
    return tr("This picture cannot be shown. Its file may be damaged, or in a format that is not supported.");
}

PreviewImageLoader::Decoded PreviewImageLoader::decodeOnThread(const Decoder &decodeFile, const QString &path,
                                                               int maxPixelSize, int rowsInSight,
                                                               const CancellationToken &cancellation,
                                                               QPromise<Decoded> &promise) {
    // Queued behind a decode still running while the user stepped on: its result would be dropped.
    if (cancellation.isCancelled())
        return {};
    if (!QFileInfo::exists(path))
        return Decoded{{}, tr("The file of this asset is missing."), {}};
    const TopRows top{rowsInSight, [&promise, &path](const QImage &upper) {
                          const std::optional<ImageProbe> probe = ImageDecoder::probe(path);
                          promise.addResult(Decoded{upper, {}, probe ? probe->size : QSize(), true});
                      }};
    QElapsedTimer decoding;
    decoding.start();
    Result<QImage> image = decodeFile(path, maxPixelSize, top, cancellation);
    const double seconds = double(decoding.nsecsElapsed()) / 1e9;
    // The reader's reason ("Cannot read image <path>: Unable to read image data") is for a developer; the
    // view says in a sentence what the user needs to know.
    if (!image)
        return Decoded{{}, unreadableText(), {}};
    QSize fileSize;
    if (maxPixelSize > 0) {
        if (const std::optional<ImageProbe> probe = ImageDecoder::probe(path))
            fileSize = probe->size;
    }
    return Decoded{std::move(image).value(), {}, fileSize, false, seconds};
}

QCoro::Task<void> PreviewImageLoader::finishDecode(QFuture<Decoded> decoding, int maxPixelSize, quint64 generation) {
    QPointer<PreviewImageLoader> self(this);
    QFuture<Decoded> finishing = decoding; // the same decode: its results are read below, the last one
    co_await std::move(finishing);
    if (!self || generation != m_generation)
        co_return; // a newer asset is shown: this picture is stale
    const QList<Decoded> results = decoding.results();
    const Decoded decoded = results.value(results.size() - 1);
    if (decoded.image.isNull()) {
        fail(decoded.error.isEmpty() ? unreadableText() : decoded.error);
        co_return;
    }
    const QImage &image = decoded.image;
    const bool reduced = maxPixelSize > 0 && decoded.fileSize.isValid() &&
                         std::max(decoded.fileSize.width(), decoded.fileSize.height()) >
                             std::max(image.width(), image.height());
    const QSize natural = reduced ? naturalSizeOf(m_asset, image.size(), decoded.fileSize) : image.size();
    if (m_isDrawing) {
        m_costedSide = std::max(image.width(), image.height());
        m_costSeconds = decoded.seconds;
    }
    report({image, natural, reduced ? PreviewPicture::Quality::reduced : PreviewPicture::Quality::full},
           generation);
    // Asked for while this decode ran, or by its own picture, shown magnified just now.
    if (self && generation == m_generation && reduced && m_wholeFileAsked)
        startDecode(*m_path, 0, 0);
}

void PreviewImageLoader::fail(const QString &reason) {
    m_errorText = reason;
    m_thumbnailTask.cancel();
    emit failed(m_errorText);
}

void PreviewImageLoader::report(const PreviewPicture &picture, quint64 generation) {
    // Cancelling the thumbnail's task only asks it to stop: one already loaded still arrives here, and
    // after a failure it would pass for the picture.
    if (generation != m_generation || !m_errorText.isEmpty())
        return;
    m_bestQuality = std::max(m_bestQuality, picture.quality);
    m_naturalSize = picture.naturalSize;
    m_shownSide = std::max(picture.image.width(), picture.image.height());
    emit pictureReady(picture);
}

} // namespace tarvel
