#include "media/qtmediamodule/qtframescaling.h"

#include <QVideoFrameFormat>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <memory>

namespace tarvel::mediamodule {

namespace {

struct ScalerDeleter {
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};

// The layouts the players hand over, as libswscale names them; YV12 is YUV420P with its chroma planes the
// other way round.
std::optional<AVPixelFormat> sourceFormat(QVideoFrameFormat::PixelFormat format) {
    switch (format) {
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YV12:
        return AV_PIX_FMT_YUV420P;
    case QVideoFrameFormat::Format_YUV422P:
        return AV_PIX_FMT_YUV422P;
    case QVideoFrameFormat::Format_NV12:
        return AV_PIX_FMT_NV12;
    case QVideoFrameFormat::Format_NV21:
        return AV_PIX_FMT_NV21;
    case QVideoFrameFormat::Format_UYVY:
        return AV_PIX_FMT_UYVY422;
    case QVideoFrameFormat::Format_YUYV:
        return AV_PIX_FMT_YUYV422;
    case QVideoFrameFormat::Format_YUV420P10:
        return AV_PIX_FMT_YUV420P10LE;
    case QVideoFrameFormat::Format_P010:
        return AV_PIX_FMT_P010LE;
    // Opaque packed RGB, named by its bytes' order in memory on both sides; GStreamer's sink hands a VP9
    // video over as XBGR.
    case QVideoFrameFormat::Format_XRGB8888:
        return AV_PIX_FMT_0RGB;
    case QVideoFrameFormat::Format_XBGR8888:
        return AV_PIX_FMT_0BGR;
    case QVideoFrameFormat::Format_RGBX8888:
        return AV_PIX_FMT_RGB0;
    case QVideoFrameFormat::Format_BGRX8888:
        return AV_PIX_FMT_BGR0;
    default:
        return std::nullopt;
    }
}

// The frame's colour matrix; one it does not name is taken as video of its height is usually made.
int sourceColorspace(const QVideoFrameFormat &format) {
    switch (format.colorSpace()) {
    case QVideoFrameFormat::ColorSpace_BT601:
        return SWS_CS_ITU601;
    case QVideoFrameFormat::ColorSpace_BT709:
        return SWS_CS_ITU709;
    case QVideoFrameFormat::ColorSpace_BT2020:
        return SWS_CS_BT2020;
    default:
        return format.frameHeight() >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

} // namespace

std::optional<QImage> scaledImageOfFrame(const QVideoFrame &frame, QSize size) {
    const QVideoFrameFormat format = frame.surfaceFormat();
    const std::optional<AVPixelFormat> source = sourceFormat(format.pixelFormat());
    if (!source || size.isEmpty() || frame.rotationAngle() != QVideoFrame::Rotation0 || frame.mirrored())
        return std::nullopt;
    // One scaler for the thread, set up again only when the sizes or formats change.
    thread_local std::unique_ptr<SwsContext, ScalerDeleter> scaler;
    scaler.reset(sws_getCachedContext(scaler.release(), frame.width(), frame.height(), *source, size.width(),
                                      size.height(), AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr,
                                      nullptr));
    if (!scaler)
        return std::nullopt;
    const bool fullRange = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
    sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(sourceColorspace(format)), fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);

    QImage image(size, QImage::Format_RGB32);
    QVideoFrame mapped = frame;
    if (image.isNull() || !mapped.map(QVideoFrame::ReadOnly))
        return std::nullopt;
    std::array<const uint8_t *, 4> planes{};
    std::array<int, 4> strides{};
    for (int plane = 0; plane < mapped.planeCount(); ++plane) {
        planes[plane] = mapped.bits(plane);
        strides[plane] = mapped.bytesPerLine(plane);
    }
    if (format.pixelFormat() == QVideoFrameFormat::Format_YV12) {
        std::swap(planes[1], planes[2]);
        std::swap(strides[1], strides[2]);
    }
    uint8_t *const destination[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int destinationStrides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    const int rows = sws_scale(scaler.get(), planes.data(), strides.data(), 0, frame.height(), destination,
                               destinationStrides);
    mapped.unmap();
    if (rows <= 0)
        return std::nullopt;
    return image;
}

} // namespace tarvel::mediamodule
