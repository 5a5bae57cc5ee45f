#pragma once

#include <QSize>

namespace tarvel {

// The picture the vision model reads well, by the size of the image it is made from: a near-square image (its
// long side below 1.15 times its short one) at most 720 pixels on its long side, never enlarged; any other at
// a width of exactly 1080 pixels, of which only a 1080 : 700 strip from its top is kept when it would be
// taller than 700. One rule for the picture sent and for the picture of a drawing made for it.
struct VisionPictureFit {
    enum class Shape { square, landscape, portrait };

    Shape shape = Shape::square;
    // The picture sent.
    QSize size;
    // The rows of the image, from its top, that the picture shows: all of them, but for a strip.
    int sourceRows = 0;

    // How an image of `source` pixels (both sides above 0) is sent.
    static VisionPictureFit of(QSize source);

    // The size a drawing of `naturalSize` is drawn at for the model: the picture of() sends, whole and not
    // reduced further (a drawing has no pixels of its own, so a small one is drawn larger). A picture of the
    // drawing at least this large in both sides gives the model every pixel it reads.
    static QSize drawnSize(QSize naturalSize);

    bool operator==(const VisionPictureFit &) const = default;
};

} // namespace tarvel
