#pragma once

#include "media/readfailure.h"
#include "platform/cancellationtoken.h"
#include "platform/result.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace tarvel {

// What a file says about its image without its pixels being decoded.
struct ImageProbe {
    QSize size;         // stored pixel size, before the file's orientation is applied
    int imageCount = 1; // frames of an animation or images of a sequence; 1 for a still image
    std::optional<double> firstFrameDelay; // seconds, for formats that animate

    bool operator==(const ImageProbe &) const = default;
};

// The top of a picture that is reduced as it is read, wanted before the rest: once the first `rows` rows
// of the result are known, `ready` gets them, on the decoding thread, unless they are more than half of
// the result.
struct TopRows {
    int rows = 0;
    std::function<void(const QImage &top)> ready;
};

// Every image file the library reads goes through here, so all readers agree on what an image is:
// the file's orientation is applied (a phone photo stored sideways comes out upright), its colour
// profile stays attached to the image unconverted, and only the first image of an animation is read.
// HEIC, HEIF and AVIF are read with libheif, a PDF document as its first page (PdfFirstPage), an SVG
// drawing (isDrawing) with librsvg (SvgDrawing), everything else with Qt's image reader and its format
// plugins (JPEG, GIF, WebP, TIFF, BMP, ...). A PNG is read with libpng (PngRowReader), probed too, its text
// and other chunks no pixel needs skipped unread. The format is recognised by content, so a file with the
// wrong extension still reads; a file named as a drawing is read as one. Thread-safe.
class ImageDecoder final {
public:
    ImageDecoder() = delete;

    // The allocation limit Qt's image readers get, in MiB, set before any image is read. Qt's default
    // (128 MB in Qt 6.4, counting at least 4 bytes a pixel, so 32 megapixels) refused a long full-page
    // screenshot or a big PNG, which then got no thumbnail and could not be recompressed; 1 GB (about 268
    // megapixels) still refuses a corrupt or hostile header claiming an absurd size.
    static constexpr int allocationLimitMiB = 1024;

    // Size and frame count, read from the file's headers; none when no reader recognises the file, or when
    // the memory to read them is not there.
    static std::optional<ImageProbe> probe(const QString &path);

    // The image, upright, with its longer side at most `maxPixelSize` when that is above 0; an image
    // is only ever reduced, never enlarged. JPEGs are reduced while they are decoded, which makes a
    // thumbnail of a large photo several times cheaper than decoding it whole; a PNG is reduced row by row
    // as libpng reads it (PngRowReader), and when its `top` is wanted, the top of a tall page is handed over
    // before the rest is read. Once `cancellation` is cancelled, a PNG or any file Qt's readers take stops
    // at its next row or read of the file, and the decode fails. A decode that cannot have the memory it
    // needs fails.
    static Result<QImage> decode(const QString &path, int maxPixelSize = 0, const TopRows &top = {},
                                 const CancellationToken &cancellation = CancellationToken());

    // A picture, or why none was made.
    using Decoding = std::variant<QImage, ReadFailure>;
    // As decode(), telling why a picture is not made apart from the path, and whether the file is at fault
    // (damaged, cut short, of no kind that is read) or the reader (its allocation limit, memory, a cancel; a
    // drawing read but not drawn within its limits). A drawing's and a PDF's failures are their readers'
    // sentences, which name the path.
    static Decoding decodePicture(const QString &path, int maxPixelSize = 0, const TopRows &top = {},
                                  const CancellationToken &cancellation = CancellationToken());

    // The start of a file read to tell whether it is a drawing: far more white space than a drawing tool
    // writes before its drawing, in one read of the disk.
    static constexpr qint64 drawingStartBytes = 4096;

    // Whether the file is an SVG drawing, which decode() and probe() have the drawing process draw
    // (SvgDrawing): named as one (.svg, .svgz), or beginning as one within its first `drawingStartBytes`
    // (compressed, or after a byte-order mark and white space an XML declaration, a comment, an SVG document
    // type or an <svg> element). The one rule of every path that reads, draws or copies a file: librsvg
    // draws a drawing after any amount of blank lines, and one taken for a picture was stored 0 x 0. Every
    // file Qt's SVG reader would take is a drawing, so that reader never reads a file from outside.
    static bool isDrawing(const QString &path);

    // The size of an image of `size` reduced to fit `maxPixelSize` on its longer side (rounded, at
    // least 1 by 1); `size` itself when it fits already.
    static QSize fittedSize(QSize size, int maxPixelSize);

    // The EXIF block (starting at its TIFF header) of a HEIF file's primary image; empty when the file
    // is no HEIF file or carries none.
    static QByteArray heifExif(const QString &path);
};

} // namespace tarvel
