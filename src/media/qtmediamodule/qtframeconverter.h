#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QVideoFrame>

#include <functional>
#include <mutex>
#include <optional>

namespace tarvel::mediamodule {

// Turns a player's frames into images on a thread of its own, shared by every player.
//
// The video sink hands each frame over on its own thread while GStreamer's streaming thread waits for it,
// and gives up after 300 ms: the stream then ends with "Internal data stream error.". Converting there
// could not be done in time: the first conversion on a thread sets up the graphics state Qt Multimedia
// converts with, which takes most of a second under X11, so the first video a launch played always failed
// after its first picture, and later ones, on a thread already set up, played. The sink's thread now only
// keeps the frame; when conversions fall behind, the frames between are skipped and the newest is shown.
class QtFrameConverter final : public QObject {
    Q_OBJECT

public:
    // Makes an image of a valid frame, `size` pixels large, on the conversion thread.
    using FrameToImage = std::function<QImage(const QVideoFrame &frame, QSize size)>;

    // Made on any thread; it moves to the conversion thread. `toImage`: imageOfFrame, or a test's stand-in
    // that sees which frames are converted and when.
    explicit QtFrameConverter(FrameToImage toImage = imageOfFrame);
    ~QtFrameConverter() override;

    // Keeps `frame` to be converted, in place of one not yet converted. Any thread.
    void offer(const QVideoFrame &frame);
    // The size frames are drawn at, in pixels: a frame larger than that is made an image of that size, as
    // it is drawn; an empty size, or one not smaller than the frame, keeps the frame's own. The newest frame
    // is made again at a new size. Any thread.
    void setImageSize(QSize size);

    // Ends the conversion thread, once no playback is left to offer a frame or hand over a converter to be
    // deleted there: as the application ends, while it is still there to deliver those deletions.
    static void endConversionThread();

    // The image of a valid frame at `size`: made from the frame's planes and scaled in one pass where its
    // pixel format allows, else Qt Multimedia's conversion scaled after it.
    static QImage imageOfFrame(const QVideoFrame &frame, QSize size);

signals:
    // The newest frame offered, as an image, with the frame's own size; a null image for an empty frame.
    // On the conversion thread.
    void converted(const QImage &image, QSize frameSize);

private:
    // Keeps `frame` to be converted next, and sends a conversion unless one is on its way. Under m_mutex.
    void keepPending(const QVideoFrame &frame);
    void convertPending();

    const FrameToImage m_toImage;
    std::mutex m_mutex;
    std::optional<QVideoFrame> m_pending; // under m_mutex; a conversion is on its way while it holds one
    QVideoFrame m_last;                   // under m_mutex; the newest offered
    QSize m_imageSize;                    // under m_mutex
};

} // namespace tarvel::mediamodule
