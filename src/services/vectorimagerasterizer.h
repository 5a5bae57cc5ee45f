#pragma once

#include <QString>

#include <optional>

namespace tarvel {

// Draws vector images (SVG, and the first page of a PDF document) into bitmaps for readers that take
// bitmaps only (the vision server).
struct VectorImageRasterizer final {
    VectorImageRasterizer() = delete;

    // The long side of the drawn bitmap: enough for the vision model, which reduces images further.
    static constexpr int longSide = 1600;

    // Whether the file is an SVG image or a PDF document, by its extension.
    static bool isVectorImage(const QString &path);
    // Draws the SVG, or the PDF's first page, on white at `longSide` pixels on its long side into a new
    // PNG in the temporary folder and returns its path (the caller removes it); none when the file is not
    // a valid SVG or PDF.
    static std::optional<QString> rasterizeToTemporaryPNG(const QString &path);
};

} // namespace tarvel
