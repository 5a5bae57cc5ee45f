/*
 * Measures a PDF's first page or draws it over white, through a media module that may be absent.
 * The size query and both drawing calls open the document afresh through openFirstPage(), so no
 * open document is kept between calls. The drawing calls differ only in how they choose the pixel
 * size; drawFirstPage() then applies the side limit and paints. Failures carry a message naming
 * the path, which pageSize() drops.
 */
#include "media/pdffirstpage.h"

#include "media/imagedecoder.h"
#include "media/mediamoduleloader.h"

#include <QFile>
#include <QPainter>

#include <cmath>

namespace tarvel {

namespace {

// A page larger than this on its longer side is refused: a damaged or hostile file could otherwise ask
// for a bitmap of gigabytes.
constexpr int maxRenderedSide = 16384;

QString unreadable(const QString &path, const QString &reason) {
    return QStringLiteral("Cannot read PDF \"%1\": %2").arg(path, reason);
}

struct OpenedFirstPage {
    std::unique_ptr<mediamodule::PdfDocument> document; // open, for drawing
    QSizeF points;
};

// Opens the document and reads its first page's size.
Result<OpenedFirstPage> openFirstPage(const QString &path) {
    const MediaModuleLoader &loader = MediaModuleLoader::shared();
    if (!loader.module())
        return Result<OpenedFirstPage>::failure(
            unreadable(path, QStringLiteral("PDF documents cannot be read here (%1)").arg(loader.error())));
    std::unique_ptr<mediamodule::PdfDocument> document = loader.module()->createPdfDocument();
    if (!document->load(path))
        return Result<OpenedFirstPage>::failure(unreadable(path, QStringLiteral("not a readable PDF document")));
    if (document->pageCount() < 1)
        return Result<OpenedFirstPage>::failure(unreadable(path, QStringLiteral("no pages")));
    const QSizeF points = document->pagePointSize(0);
    // Written as a negated test so that a NaN side is refused along with zero and negative ones.
    if (!(points.width() > 0 && points.height() > 0))
        return Result<OpenedFirstPage>::failure(unreadable(path, QStringLiteral("empty first page")));
    return OpenedFirstPage{std::move(document), points};
}

// Rounds each side on its own and keeps it at least 1: 0.3 × 841.9 becomes 1 × 842.
QSize roundedSize(QSizeF size) {
    return QSize(std::max(1, int(std::lround(size.width()))), std::max(1, int(std::lround(size.height()))));
}

Result<QImage> drawFirstPage(mediamodule::PdfDocument &document, const QString &path, QSize size) {
    // Checked before render(), so an excessive size never reaches the module.
    if (size.width() > maxRenderedSide || size.height() > maxRenderedSide)
        return Result<QImage>::failure(unreadable(path, QStringLiteral("page too large to draw")));
    const QImage page = document.render(0, size);
    if (page.isNull())
        return Result<QImage>::failure(unreadable(path, QStringLiteral("the page could not be drawn")));
    // Pages leave what they do not paint transparent; on paper that is white.
    QImage onWhite(page.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    QPainter painter(&onWhite);
    painter.drawImage(0, 0, page);
    // Painting must finish before the image is handed to the result, since the painter itself is
    // destroyed only after that.
    painter.end();
    return onWhite;
}

} // namespace

bool PdfFirstPage::isPdf(const QString &path) {
    QFile file(path);
    // A file shorter than five bytes yields a shorter array, which compares unequal.
    return file.open(QIODevice::ReadOnly) && file.read(5) == QByteArrayLiteral("%PDF-");
}

std::optional<QSize> PdfFirstPage::pageSize(const QString &path) {
    const Result<OpenedFirstPage> page = openFirstPage(path);
    if (!page)
        return std::nullopt;
    return roundedSize(page->points);
}

Result<QImage> PdfFirstPage::render(const QString &path, int maxPixelSize) {
    const Result<OpenedFirstPage> page = openFirstPage(path);
    if (!page)
        return Result<QImage>::failure(page.error());
    // The fit starts from the same rounded size that pageSize() reports.
    return drawFirstPage(*page->document, path, ImageDecoder::fittedSize(roundedSize(page->points), maxPixelSize));
}

Result<QImage> PdfFirstPage::renderAtLongSide(const QString &path, int longSide) {
    const Result<OpenedFirstPage> page = openFirstPage(path);
    if (!page)
        return Result<QImage>::failure(page.error());
    // Scales the unrounded points, so rounding happens once: 595 × 842 at a long side of 1000
    // gives 706.65 × 1000, drawn as 707 × 1000. A long side above maxRenderedSide fails.
    return drawFirstPage(*page->document, path,
                         roundedSize(page->points.scaled(longSide, longSide, Qt::KeepAspectRatio)));
}

} // namespace tarvel
