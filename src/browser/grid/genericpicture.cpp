/*
 * Draws one muted symbol in the middle of a rectangle: the file type picks a name, gridSymbol
 * renders it, and the painter places it at its size in device-independent pixels.
 */
#include "browser/grid/genericpicture.h"

#include "browser/grid/gridsymbols.h"
#include "design/tokencolors.h"

#include <QPainter>

namespace tarvel {
namespace {

// The symbol's side at 1x.
constexpr int side = 32;

QString symbolName(FileType type) {
    switch (type) {
    case FileType::image:
        return QStringLiteral("photo");
    case FileType::video:
        return QStringLiteral("video");
    case FileType::gif:
        return QStringLiteral("photo.stack");
    case FileType::svg:
        return QStringLiteral("square.on.circle");
    case FileType::pdf:
        return QStringLiteral("doc");
    }
    return QStringLiteral("photo");
}

} // namespace

void GenericPicture::paint(QPainter &painter, const QRectF &bounds, FileType type, double scale) {
    const QPixmap symbol = gridSymbol(symbolName(type), side, colors::contentMuted().resolve(), scale);
    if (symbol.isNull())
        return;
    const QSizeF size = symbol.deviceIndependentSize();
    // The target is in logical units and the source in the pixmap's own pixels, so at a scale of 2
    // a symbol 64 pixels wide fills 32 units.
    painter.drawPixmap(QRectF(bounds.center() - QPointF(size.width(), size.height()) / 2, size), symbol,
                       QRectF(symbol.rect()));
}

} // namespace tarvel
