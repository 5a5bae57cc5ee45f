#pragma once

#include "platform/result.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace tarvel {

// The first page of a PDF document as the library sees it: image readers cannot open PDF files, so their
// size, thumbnails and analysis come from their first page, drawn on white as it would print. A page's
// natural pixel size is its size in points (1/72 inch), as an SVG's is its own units. Thread-safe.
class PdfFirstPage final {
public:
    PdfFirstPage() = delete;

    // Whether the file is a PDF document, by its content ("%PDF-" at the start).
    static bool isPdf(const QString &path);

    // The first page's size in points, rounded, at least 1 × 1; none when the file is no PDF that can be
    // read or has no pages.
    static std::optional<QSize> pageSize(const QString &path);

    // The page reduced to fit `maxPixelSize` on its longer side when that is above 0, never enlarged.
    static Result<QImage> render(const QString &path, int maxPixelSize);
    // The page drawn with exactly `longSide` pixels on its longer side, enlarged as needed: for readers
    // that want a legible page whatever its size.
    static Result<QImage> renderAtLongSide(const QString &path, int longSide);
};

} // namespace tarvel
