#pragma once

#include "media/drawingprocess.h"
#include "platform/cancellationtoken.h"
#include "platform/result.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvel {

// An SVG drawing from outside (a file of the library, a capture, a file dropped in), drawn by librsvg, a
// renderer made for untrusted drawings, in a process of its own under limits (DrawingProcess): librsvg
// reads it from memory with no base file, so by its own rule the drawing cannot load anything outside
// itself (a picture, a style sheet, another drawing named by path or address); pictures it carries inside
// itself (data: addresses) are drawn. What librsvg does not bound (the time and memory a long text or an
// expanded entity takes) ends with the process. A compressed drawing (.svgz, gzip) is inflated here within
// `maxDocumentBytes` before librsvg sees it. A drawing without a size of its own (no width and height in
// units, no viewBox) is 300 × 150 pixels, as a browser draws a picture without a size. Thread-safe.
class SvgDrawing final {
public:
    SvgDrawing() = delete;

    // A drawing read for one use: the size it has of its own, and its picture, or why the picture was not
    // drawn though the drawing was read ("the drawing was stopped at its limit of 20 s of processor time").
    // A picture set aside at an import's share comes with its process, to be finished
    // (DrawingProcess::finishDrawing); none otherwise.
    struct Drawn {
        QSize naturalSize;
        Result<QImage> image;
        std::unique_ptr<DrawingProcess> setAside;
    };
    // Picks the size to draw a drawing at from its natural size.
    using SizeChoice = std::function<QSize(QSize naturalSize)>;

    // The largest drawing read, as stored and once inflated: far above any drawing made with a drawing
    // tool, far below what would take the app's memory to the gigabyte.
    static constexpr qsizetype maxDocumentBytes = 32 * 1024 * 1024;
    // The most pixels a drawing is drawn with, whatever size it claims: 128 MiB of them, Qt's own default
    // allocation limit. A drawing has no pixels of its own, and one claiming a poster's size in pixels
    // would otherwise take the app's memory to the gigabyte at every preview. Far more than screens show.
    static constexpr qint64 maxDrawnPixels = 32LL * 1024 * 1024;

    // The drawing's size in pixels (96 to the inch), rounded, at least 1 × 1: its width and height, else
    // its viewBox, else 300 × 150. None when the file holds no drawing librsvg reads in time.
    static std::optional<QSize> size(const QString &path);

    // The drawing reduced to fit `maxPixelSize` on its longer side when that is above 0, never enlarged,
    // in premultiplied ARGB32 (transparent where it draws nothing). The file is read through a cancellable
    // file, and a cancelled decode fails at once, its process ended. A drawing that would have more than
    // `maxDrawnPixels` (or a side above 32,767 pixels, cairo's largest) is drawn smaller, to fit.
    static Result<QImage> render(const QString &path, int maxPixelSize,
                                 const CancellationToken &cancellation = CancellationToken());
    // The drawing with exactly `longSide` pixels on its longer side, enlarged as needed: for readers that
    // want a legible picture whatever the drawing's size. Cancelled, it fails at once, its process ended.
    static Result<QImage> renderAtLongSide(const QString &path, int longSide,
                                           const CancellationToken &cancellation = CancellationToken());
    // The drawing drawn at the size `sizeFor` picks for its natural size (made smaller where that breaks
    // the limits above), within `share` of the drawing process's limits, with its natural size: one run of
    // the drawing process gives both, and a picture beyond an import's share may be set aside with it. Fails, with a sentence that names the drawing and what stopped it,
    // only when the drawing cannot be read; a picture that could not be drawn says why in its own result.
    static Result<Drawn> draw(const QString &path, const SizeChoice &sizeFor,
                              const CancellationToken &cancellation = CancellationToken(),
                              DrawingProcess::Share share = DrawingProcess::Share::whole);
};

} // namespace tarvel
