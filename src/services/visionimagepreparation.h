#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tarvel {

// The bytes sent to the vision model for an image file, and whether they are a JPEG made here (true) or
// the file's own bytes (false).
struct PreparedVisionImage {
    QByteArray bytes;
    bool optimized = false;
};

// Reduces an image file to what the vision model reads well: a near-square image (long side below 1.15 times
// the short one) to at most 720 pixels on its long side, never enlarged; any other image to a width of
// exactly 1080 pixels, keeping only a 1080 : 700 strip from its top when it would be taller than 700. The
// result is a JPEG of at most 300,000 bytes where a quality of 0.85 down to 0.45 allows. `fileBytes` are the
// bytes of the file at `filePath`.
//
// The image is read as stored, the file's orientation tag not applied, by Qt's reader; a file that reader
// does not know (HEIC, a PDF document) or must not read (an SVG drawing, whose named files Qt's reader would
// load) is read as the library reads its images, from `filePath`. A JPEG,
// PNG, GIF or BMP file that has a side under 200 pixels, or already has its target size and fewer than
// 500,000 bytes, passes unchanged; an image of another format is always sent as a JPEG, as the server
// reads no other (HEIC, WebP, TIFF, SVG). Prints the "📐 Optimize" line and, when a lower quality was needed,
// the quality fallback line. None, silently, for bytes whose image cannot be read (no image, or one damaged
// or cut short): the model would be sent bytes it can make nothing of, or a picture it would guess at.
std::optional<PreparedVisionImage> prepareVisionImage(const QByteArray &fileBytes,
                                                      const QString &filePath = {});

} // namespace tarvel
