#include "media/qtmediamodule/qtframeconverter.h"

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
}

void QtFrameConverter::offer(const QVideoFrame &frame) {
    const std::lock_guard lock(m_mutex);
    const bool conversionOnItsWay = m_pending.has_value();
    m_pending = frame;
    if (!conversionOnItsWay)
        invokeQueued(this, [this] { convertPending(); });
}

void QtFrameConverter::endConversionThread() { conversionThread().stop(); }

void QtFrameConverter::convertPending() {
    QVideoFrame frame;
    {
        const std::lock_guard lock(m_mutex);
        frame = *std::exchange(m_pending, std::nullopt);
    }
    // Converting an empty frame to an image corrupts memory.
    emit converted(frame.isValid() ? m_toImage(frame) : QImage());
}

QImage QtFrameConverter::imageOfFrame(const QVideoFrame &frame) {
    return frame.toImage();
}

} // namespace tarvel::mediamodule
