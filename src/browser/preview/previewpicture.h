#pragma once

#include <QImage>
#include <QSize>

namespace tarvel {

// What the preview draws of a still asset: the image it has so far and the picture's own size, which
// the layout uses whatever the image's resolution, so the picture keeps its place as it sharpens.
struct PreviewPicture {
    enum class Quality { thumbnail, reduced, full };

    QImage image;
    QSize naturalSize;
    Quality quality = Quality::thumbnail;
};

} // namespace tarvel
