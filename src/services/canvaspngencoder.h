#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace tarvel {

// Writes a stitched page's canvas as a PNG file, fast enough for the tallest page (512 MiB of pixels).
// Qt's writer took 6 s for such a canvas on a busy machine, most of it libpng trying five row filters on
// every row, on one thread. Here the rows are stored unfiltered (a screenshot's flat areas compress about
// as well so) at zlib's fastest level, and the image is cut into bands of rows compressed side by side,
// then joined into the one zlib stream a PNG holds. An image whose pixels are all opaque is stored as RGB,
// three bytes a pixel; any other as RGBA with straight alpha. Either way the pixels read back are the
// image's own.
class CanvasPngEncoder final {
public:
    CanvasPngEncoder() = delete;

    // The PNG file; none for a null image, or when zlib cannot get the memory it needs.
    static std::optional<QByteArray> encode(const QImage &image);
};

} // namespace tarvel
