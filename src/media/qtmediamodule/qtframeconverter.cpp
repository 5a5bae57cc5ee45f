#include "media/qtmediamodule/qtframeconverter.h"

#include "media/qtmediamodule/qtframescaling.h"
#include "media/qtmediamodule/qtmodulethread.h"
#include "platform/threadhandoff.h"

#include <utility>

namespace tarvel::mediamodule {

namespace {

QtModuleThread &conversionThread() {
    static QtModuleThread shared(QStringLiteral("Video frame conversion"));
    return shared;
}

} // namespace

QtFrameConverter::QtFrameConverter(FrameToImage toImage)
    : m_toImage(std::move(toImage)) {
    moveToThread(&conversionThread().thread());
}

QtFrameConverter::~QtFrameConverter() {
    markReceived(this); // handed over by the playback's engine as it goes, through deleteLater
    // A frame not yet converted is let go under the lock it was kept under, after its last offer.
    const std::lock_guard lock(m_mutex);
    m_pending.reset();
    m_last = {};
}

void QtFrameConverter::offer(const QVideoFrame &frame) {
    const std::lock_guard lock(m_mutex);
    m_last = frame;
    keepPending(frame);
}

void QtFrameConverter::setImageSize(QSize size) {
    const std::lock_guard lock(m_mutex);
    if (size == m_imageSize)
        return;
    m_imageSize = size;
    // A paused video's frame is made again at the new size, rather than drawn magnified until it plays on.
    if (m_last.isValid())
        keepPending(m_last);
}

void QtFrameConverter::keepPending(const QVideoFrame &frame) {
    const bool conversionOnItsWay = m_pending.has_value();
    m_pending = frame;
    if (!conversionOnItsWay)
        invokeQueued(this, [this] { convertPending(); });
}

void QtFrameConverter::endConversionThread() { conversionThread().stop(); }

void QtFrameConverter::convertPending() {
    QVideoFrame frame;
    QSize size;
    {
        const std::lock_guard lock(m_mutex);
        frame = *std::exchange(m_pending, std::nullopt);
        size = m_imageSize;
    }
    const QSize frameSize = frame.size();
    if (size.isEmpty() || size.width() >= frameSize.width() || size.height() >= frameSize.height())
        size = frameSize;
    // Converting an empty frame to an image corrupts memory.
    emit converted(frame.isValid() ? m_toImage(frame, size) : QImage(), frameSize);
}

QImage QtFrameConverter::imageOfFrame(const QVideoFrame &frame, QSize size) {
    if (std::optional<QImage> scaled = scaledImageOfFrame(frame, size))
        return *std::move(scaled);
    const QImage image = frame.toImage();
    return image.size() == size ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace tarvel::mediamodule
