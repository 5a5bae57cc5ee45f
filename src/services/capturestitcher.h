#pragma once

#include "model/webcapturepayload.h"
#include "platform/result.h"

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace tarvel {

// Paints the frames of a full-page capture, taken while the extension scrolled the page, onto one canvas
// as tall as the page, and builds the capture that replaces them: a PNG in Base64 with a new id, the
// first frame's page, title, name hint, time and site adapter. Frames go in stitchIndex order; each
// frame's top is its scroll offset times the device pixel ratio, and rows an earlier frame already
// painted are left out of it. At most one decoded frame is held beside the canvas, and none when the
// first frame can be decoded into the canvas itself. Pure and synchronous.
class CaptureStitcher final {
public:
    CaptureStitcher() = delete;

    // Larger canvases are refused before anything is allocated. Each side alone would allow 4 GiB at four
    // bytes a pixel, and a canvas of 16384 by 16384 pixels (a few hundred bytes of frames can ask for it)
    // took 25 s and 1.1 GB; the area is therefore capped too, at the tallest page 2048 pixels wide (a
    // 1024-point layout at scale 2): 128 megapixels, 512 MiB of canvas. Frame images beyond the cap are
    // refused from their header, before they are decoded.
    static constexpr int maxCanvasWidth = 16384;
    static constexpr int maxCanvasHeight = 65536;
    static constexpr qint64 maxCanvasPixels = 2048LL * maxCanvasHeight;

    // The stitched capture, or why there is none ("Failed to decode capture content", "Missing
    // stitchTotalHeight", "Failed to create stitch canvas (W×H)", …).
    static Result<WebCapturePayload> stitch(const QList<WebCapturePayload> &frames);

    // The image in a frame's Base64 content; none when it is missing, empty, not an image or larger than
    // a canvas may be.
    static std::optional<QImage> decodeFrameImage(const std::optional<QString> &blobBase64);
};

} // namespace tarvel
