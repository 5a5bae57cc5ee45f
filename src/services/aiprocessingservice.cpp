#include "services/aiprocessingservice.h"

#include "media/imagedecoder.h"
#include "media/posterframe.h"
#include "media/thumbnailfiles.h"
#include "media/vectorpicture.h"
#include "platform/console.h"
#include "platform/freememory.h"
#include "platform/futurefinished.h"
#include "platform/poolrun.h"
#include "platform/threadhandoff.h"
#include "platform/threadpools.h"
#include "services/vectorimagerasterizer.h"

#include <QFileInfo>

#include <optional>

namespace tarvel {

namespace {

// The largest video frame taken in place of a blank thumbnail.
constexpr QSize posterFrameLimit{1200, 1200};

// Read as the import reads images: upright, and HEIC too, which Qt's own reader does not know.
std::optional<QImage> loadImage(const QUrl &location) {
    Result<QImage> image = ImageDecoder::decode(location.toLocalFile());
    if (!image)
        return std::nullopt;
    return std::move(*image);
}

// The original as the text is read from it. A drawing has no pixels of its own: decoded at the size it
// claims, one of 32768 × 32768 pixels was drawn at 32 megapixels and took the app from 68 to 442 MB, one
// with 39 lines of text 10.6 s of recognition. Its stored thumbnail is read where it holds the whole
// drawing (a tall one's large thumbnail): the import drew it at the thumbnail's full size (30 rows to a line
// of a page of 40) or at the drawing's natural size when that is smaller, and drawn again, each drawing cost
// a second run of its process, a 16-pixel icon drawn at 1,600 for no text at all. Else it is drawn on white
// at the size its text is read at, never enlarged past its own. A PDF's page is read from its thumbnail
// where that has the pixels, else drawn as the vision model's picture is.
std::optional<QImage> loadOriginal(const ProcessingItem &item, const QImage &thumbnail) {
    const QString path = item.originalURL->toLocalFile();
    if (!VectorImageRasterizer::isVectorImage(path))
        return loadImage(*item.originalURL);
    // A tall drawing's small thumbnail shows its top alone.
    const QString thumbnails = QFileInfo(item.thumbnailURL.toLocalFile()).absolutePath();
    const QString largeThumbnail = ThumbnailFiles::largeFilePath(thumbnails, item.assetID);
    const bool whole = !QFileInfo::exists(largeThumbnail);
    if (!ImageDecoder::isDrawing(path)) {
        if (whole && std::max(thumbnail.width(), thumbnail.height()) >= ThumbnailFiles::smallMaxPixelSize)
            return thumbnail;
        if (Result<QImage> drawn = VectorImageRasterizer::draw(path))
            return std::move(*drawn);
        return std::nullopt;
    }
    if (whole)
        return thumbnail;
    if (std::optional<QImage> large = loadImage(QUrl::fromLocalFile(largeThumbnail)))
        return large;
    Result<QImage> drawn = VectorPicture::drawOnWhiteWithin(path, VectorImageRasterizer::longSide);
    if (!drawn)
        return std::nullopt;
    return std::move(*drawn);
}

// The analysis's long work (recognition, a video's frame), one item at a time, off Qt's global pool:
// Qt 6.4 scales and converts the window's images there, and waits.
QThreadPool &analysisThread() {
    static QThreadPool *const pool = newSerialThreadPool(QStringLiteral("Label analysis"));
    return *pool;
}

QString shortID(const Uuid &assetID) {
    return assetID.toString().left(8);
}

} // namespace

AIProcessingService::AIProcessingService(std::unique_ptr<ImageClassifier> classifier)
    : m_classifier(std::move(classifier)) {}

AIProcessingService::~AIProcessingService() {
    // Stopping the actor ends an item's wait for its analysis, but not the analysis itself: it ends at
    // the engine's next word once told, and must end before the classifier and recognizer go.
    m_shutDown = true;
    m_actor.stop();
    m_analysing.waitForFinished();
    markReceived(&m_analysing);
}

AIProcessingService &AIProcessingService::shared() {
    static AIProcessingService service;
    return service;
}

QCoro::Task<void> AIProcessingService::enqueue(ProcessingItem item) {
    return enqueueBatch({std::move(item)});
}

QCoro::Task<void> AIProcessingService::enqueueBatch(QList<ProcessingItem> items) {
    return m_actor.call([this](QList<ProcessingItem> batch) {
        for (const ProcessingItem &item : batch)
            appendIfNew(item);
        startProcessingIfNeeded();
    }, std::move(items));
}

QCoro::Task<void> AIProcessingService::removePendingItems(Uuid assetID) {
    return m_actor.call([this](Uuid id) {
        m_pendingItems.removeIf([&id](const ProcessingItem &item) { return item.assetID == id; });
    }, assetID);
}

QCoro::Task<void> AIProcessingService::stopProcessing() {
    return m_actor.call([this] {
        m_pendingItems.clear();
        m_shouldStopProcessing = true;
    });
}

QCoro::Task<void> AIProcessingService::setResultHandler(ResultHandler handler) {
    return m_actor.call([this](ResultHandler received) { m_onAssetProcessed = std::move(received); },
                        std::move(handler));
}

QCoro::Task<QList<ProcessingItem>> AIProcessingService::pendingItems() {
    return m_actor.call([this] { return m_pendingItems; });
}

QCoro::Task<bool> AIProcessingService::isProcessing() {
    return m_actor.call([this] { return m_isProcessing.load(); });
}

void AIProcessingService::shutDown() {
    m_shutDown = true;
    // Tesseract hands its dictionaries back to a cache of its own, which the program's end destroys: a
    // recognizer still open then leaves them behind, and one closed after it reaches a cache that is gone.
    // It is closed on the actor, once no analysis uses it (else as the queue stops).
    m_actor.post([this] {
        if (!m_isProcessing)
            releaseRecognizer();
    });
}

void AIProcessingService::releaseRecognizer() {
    m_recognizer.reset();
    m_holdsRecognizer = false;
}

void AIProcessingService::appendIfNew(const ProcessingItem &item) {
    const bool pending = std::any_of(m_pendingItems.cbegin(), m_pendingItems.cend(),
                                     [&item](const ProcessingItem &queued) { return queued.assetID == item.assetID; });
    if (!pending)
        m_pendingItems.append(item);
}

void AIProcessingService::startProcessingIfNeeded() {
    if (m_isProcessing || m_pendingItems.isEmpty())
        return;
    m_isProcessing = true;
    m_shouldStopProcessing = false;
    m_actor.post(&AIProcessingService::processQueue, this);
}

QCoro::Task<void> AIProcessingService::processQueue() {
    while (!m_pendingItems.isEmpty() && !m_shouldStopProcessing && !m_shutDown) {
        const ProcessingItem item = m_pendingItems.takeFirst();
        co_await processItem(item);
    }
    if (m_shutDown)
        releaseRecognizer();
    m_isProcessing = false;
    m_shouldStopProcessing = false;
    // The pictures decoded for the analysis, and the recognizer's work on them, are freed: given back rather
    // than kept by the allocator's heaps for as long as the application runs (after a burst of captures, the
    // analysis of the last ones ends well after the capture inbox has stopped).
    returnFreeMemoryToSystem();
}

QCoro::Task<void> AIProcessingService::processItem(ProcessingItem item) {
    if (m_shutDown)
        co_return;
    const std::optional<QImage> thumbnail = loadImage(item.thumbnailURL);
    if (!thumbnail) {
        Console::print(QStringLiteral("⚠️ AI: Failed to load thumbnail for asset ") + item.assetID.toString());
        co_return;
    }
    const std::optional<QImage> original =
        item.originalURL && !m_shutDown ? loadOriginal(item, *thumbnail) : std::nullopt;
    if (m_shutDown)
        co_return;

    QImage labelImage = *thumbnail;
    if (isBlankImage(*thumbnail)) {
        if (original) {
            labelImage = *original;
            Console::print(QStringLiteral("ℹ️ AI: Replaced blank thumbnail with original image for ") +
                           shortID(item.assetID));
        } else if (item.originalURL &&
                   videoExtensions().contains(QFileInfo(item.originalURL->toLocalFile()).suffix().toLower())) {
            const QString video = item.originalURL->toLocalFile();
            const QFuture<std::optional<QImage>> extraction =
                runOnPool(&analysisThread(), [video] { return extractVideoPosterFrame(video, posterFrameLimit); });
            const std::optional<QImage> frame = co_await futureFinished(extraction);
            if (frame) {
                labelImage = *frame;
                Console::print(QStringLiteral("ℹ️ AI: Replaced blank thumbnail with sampled video frame for ") +
                               shortID(item.assetID));
            }
        }
    }
    const QImage textImage = original.value_or(labelImage);
    if (m_shutDown) // a video frame may have been sampled meanwhile
        co_return;

    // Classification and recognition run on the pool so that the actor keeps taking calls meanwhile; only
    // one item is analysed at a time, so the recognizer is never used twice at once.
    m_analysing = runOnPool(&analysisThread(), [this, labelImage, textImage] {
        Analysis analysis = analyse(labelImage, textImage);
        // The destructor's wait for the analysis is inside Qt, out of ThreadSanitizer's sight.
        markHandedOver(&m_analysing);
        return analysis;
    });
    const Analysis analysis = co_await futureFinished(m_analysing);
    // An analysis cut short is no result: the asset stays unprocessed, to be analysed in the next run.
    if (m_shutDown)
        co_return;

    if (m_onAssetProcessed) {
        const ResultHandler handler = m_onAssetProcessed;
        const QString labels = analysis.labels.join(QStringLiteral(", "));
        co_await handler(item.assetID, labels, analysis.text);
    }
    Console::print(QStringLiteral("🤖 AI processed asset: ") + shortID(item.assetID) + QStringLiteral("... - Labels: ") +
                   QString::number(analysis.labels.size()) +
                   QStringLiteral(", OCR: ") + QString::number(analysis.text.size()) + QStringLiteral(" chars"));
}

AIProcessingService::Analysis AIProcessingService::analyse(const QImage &labelImage, const QImage &textImage) {
    const QStringList labels =
        ImageClassifier::labelsOf(m_classifier->classify(labelImage), confidenceThreshold, maxLabelsPerAsset);
    if (m_shutDown)
        return Analysis{labels, {}};
    if (!m_recognizer) {
        m_recognizer = std::make_unique<TextRecognizer>();
        m_holdsRecognizer = true;
    }
    const auto shuttingDown = [this] { return m_shutDown.load(); };
    return Analysis{labels, m_recognizer->recognizeText(textImage, shuttingDown).value_or(QString())};
}

} // namespace tarvel
