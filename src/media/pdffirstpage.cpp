#include "media/pdffirstpage.h"

#include "media/imagedecoder.h"

#include <QFile>
#include <QPainter>
#include <QPdfDocument>

#include <cmath>

namespace tarvel {

namespace {

// A page larger than this on its longer side is refused: a damaged or hostile file could otherwise ask
// for a bitmap of gigabytes.
constexpr int maxRenderedSide = 16384;

QString unreadable(const QString &path, const QString &reason) {
    return QStringLiteral("Cannot read PDF \"%1\": %2").arg(path, reason);
}

// Opens the document and reads its first page's size; the document stays open for drawing.
Result<QSizeF> openFirstPage(QPdfDocument &document, const QString &path) {
    if (document.load(path) != QPdfDocument::Error::None)
        return Result<QSizeF>::failure(unreadable(path, QStringLiteral("not a readable PDF document")));
    if (document.pageCount() < 1)
        return Result<QSizeF>::failure(unreadable(path, QStringLiteral("no pages")));
    const QSizeF points = document.pagePointSize(0);
    if (!(points.width() > 0 && points.height() > 0))
        return Result<QSizeF>::failure(unreadable(path, QStringLiteral("empty first page")));
    return points;
}

QSize roundedSize(QSizeF size) {
    return QSize(std::max(1, int(std::lround(size.width()))), std::max(1, int(std::lround(size.height()))));
}

Result<QImage> drawFirstPage(QPdfDocument &document, const QString &path, QSize size) {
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
    painter.end();
    return onWhite;
}

} // namespace

bool PdfFirstPage::isPdf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(5) == QByteArrayLiteral("%PDF-");
}

std::optional<QSize> PdfFirstPage::pageSize(const QString &path) {
    QPdfDocument document(nullptr);
    const Result<QSizeF> points = openFirstPage(document, path);
    if (!points)
        return std::nullopt;
    return roundedSize(*points);
}

Result<QImage> PdfFirstPage::render(const QString &path, int maxPixelSize) {
    QPdfDocument document(nullptr);
    const Result<QSizeF> points = openFirstPage(document, path);
    if (!points)
        return Result<QImage>::failure(points.error());
    return drawFirstPage(document, path, ImageDecoder::fittedSize(roundedSize(*points), maxPixelSize));
}

Result<QImage> PdfFirstPage::renderAtLongSide(const QString &path, int longSide) {
    QPdfDocument document(nullptr);
    const Result<QSizeF> points = openFirstPage(document, path);
    if (!points)
        return Result<QImage>::failure(points.error());
    return drawFirstPage(document, path, roundedSize(points->scaled(longSide, longSide, Qt::KeepAspectRatio)));
}

} // namespace tarvel
