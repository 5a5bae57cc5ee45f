#pragma once

#include "platform/result.h"

#include <QImage>
#include <QString>

namespace tarvel {

// Draws vector images (SVG, and the first page of a PDF document) into bitmaps for readers that take
// bitmaps only (the vision server, the text recognizer). A drawing has no pixels of its own: it is drawn at
// one bounded size, whatever size it claims.
struct VectorImageRasterizer final {
    VectorImageRasterizer() = delete;

    // The long side of the drawn bitmap: enough for the vision model, which reduces images further, and for
    // the text recognizer (a page of 40 lines gets 40 rows a line).
    static constexpr int longSide = 1600;

    // Whether the file is an SVG image or a PDF document, by its extension or by its content (a drawing
    // under another name is still drawn, never decoded at the size it claims).
    static bool isVectorImage(const QString &path);
    // The SVG, or the PDF's first page, drawn on white at `longSide` pixels on its long side; the reader's
    // reason when the file is not a valid SVG or PDF, or its picture could not be drawn.
    static Result<QImage> draw(const QString &path);
    // draw() into a new PNG in the temporary folder, whose path is returned (the caller removes it).
    static Result<QString> rasterizeToTemporaryPNG(const QString &path);
};

} // namespace tarvel
