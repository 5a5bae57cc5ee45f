#pragma once

#include <QByteArray>

namespace tarvel {

// The bytes sent to the vision model for an image file, and whether they are a JPEG made here (true) or
// the file's own bytes (false).
struct PreparedVisionImage {
    QByteArray bytes;
    bool optimized = false;
};

// Reduces an image to what the vision model reads well: a near-square image (long side below 1.15 times the
// short one) to at most 720 pixels on its long side, never enlarged; any other image to a width of exactly
// 1080 pixels, keeping only a 1080 : 700 strip from its top when it would be taller than 700. The result is
// a JPEG of at most 300,000 bytes where a quality of 0.85 down to 0.45 allows. Images that do not decode,
// have a side under 200 pixels, or already have their target size and fewer than 500,000 bytes pass
// unchanged. The file's orientation tag is not applied. Prints the "📐 Optimize" line and, when a lower
// quality was needed, the quality fallback line. Never fails.
PreparedVisionImage prepareVisionImage(const QByteArray &fileBytes);

} // namespace tarvel
