#pragma once

#include <QImage>
#include <QSize>

namespace tarvel {

// What the preview draws of a still asset: the image it has so far and the picture's own size, which
// the layout uses whatever the image's resolution, so the picture keeps its place as it sharpens.
struct PreviewPicture {
    // `top`: the file's top at the reduced size, as far down as the view shows it, while the rest of a
    // tall picture is still read.
    enum class Quality { thumbnail, top, reduced, full };

    QImage image;
    QSize naturalSize;
    Quality quality = Quality::thumbnail;
};

} // namespace tarvel
