#pragma once

#include "platform/cancellationtoken.h"
#include "platform/result.h"

#include <QImage>
#include <QString>

namespace tarvel {

// A drawing (an SVG drawing, the first page of a PDF document) drawn for the size it is shown at. It has
// no pixels of its own: a picture of it made at its natural size and scaled up shows blocks (a 16-pixel
// icon in a grid cell of 150), and one made at whatever size it claims took hundreds of megabytes. Drawn
// by SvgDrawing and PdfFirstPage, the readers of those formats. Thread-safe.
class VectorPicture final {
public:
    VectorPicture() = delete;

    // The longest side a drawing is drawn with, however large it is shown: 64 MB of pixels at most, and
    // beyond the pixels of any screen the picture is shown on.
    static constexpr int largestSide = 4096;

    // Whether the file holds an SVG drawing or a PDF document, as the image decoder tells them apart (a
    // drawing named like a PNG is still a drawing).
    static bool isVector(const QString &path);

    // The drawing with `longSide` pixels on its longer side (at most largestSide, and fewer where the
    // drawing's own limits say so), enlarged as needed, in premultiplied ARGB32: transparent where a
    // drawing draws nothing, a page white. An SVG drawing stops soon after `cancellation` is cancelled,
    // its process ended.
    static Result<QImage> draw(const QString &path, int longSide,
                               const CancellationToken &cancellation = CancellationToken());
    // The same flattened onto white, as the drawing's thumbnail file and the readers that take no
    // transparency (the vision model, the text recognizer) see it.
    static Result<QImage> drawOnWhite(const QString &path, int longSide,
                                      const CancellationToken &cancellation = CancellationToken());
    // An SVG drawing flattened onto white, reduced to fit `maxLongSide` but never enlarged past its natural
    // size: the text a drawing holds reads at the size it was made for, and enlarged a 16-pixel icon gave
    // the text recognizer 10,000 times its pixels and nothing more to read. A PDF's page, whose natural size
    // counts points rather than pixels, as drawOnWhite() gives it.
    static Result<QImage> drawOnWhiteWithin(const QString &path, int maxLongSide,
                                            const CancellationToken &cancellation = CancellationToken());
};

} // namespace tarvel
