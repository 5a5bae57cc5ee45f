#include "browser/grid/gridsymbols.h"

#include <QHash>
#include <QIcon>
#include <QPainter>

namespace tarvel {
namespace {

// Minimal stand-in until the design system's icon set lands: the desktop theme's closest icon.
QString themeName(const QString &symbol) {
    static const QHash<QString, QString> names = {
        {QStringLiteral("photo"), QStringLiteral("image-x-generic")},
        {QStringLiteral("video"), QStringLiteral("video-x-generic")},
        {QStringLiteral("photo.stack"), QStringLiteral("image-x-generic")},
        {QStringLiteral("square.on.circle"), QStringLiteral("image-x-generic")},
        {QStringLiteral("doc"), QStringLiteral("x-office-document")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder")},
        {QStringLiteral("trash"), QStringLiteral("user-trash")},
    };
    return names.value(symbol);
}

// The transport glyphs of the queue indicator's buttons, drawn as shapes.
QPixmap drawnGlyph(const QString &name, int size, const QColor &tint, double scale) {
    QPixmap pixmap(QSize(size, size) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    const double s = size;
    if (name == QStringLiteral("pause.fill")) {
        painter.drawRoundedRect(QRectF(s * 0.18, s * 0.1, s * 0.22, s * 0.8), 1, 1);
        painter.drawRoundedRect(QRectF(s * 0.6, s * 0.1, s * 0.22, s * 0.8), 1, 1);
    } else if (name == QStringLiteral("play.fill")) {
        const QPointF triangle[] = {{s * 0.2, s * 0.08}, {s * 0.9, s * 0.5}, {s * 0.2, s * 0.92}};
        painter.drawPolygon(triangle, 3);
    } else if (name == QStringLiteral("stop.fill")) {
        painter.drawRoundedRect(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76), 1.5, 1.5);
    } else {
        return {};
    }
    return pixmap;
}

} // namespace

QPixmap gridSymbol(const QString &name, int size, const QColor &tint, double scale) {
    if (QPixmap glyph = drawnGlyph(name, size, tint, scale); !glyph.isNull())
        return glyph;
    const QIcon icon = QIcon::fromTheme(themeName(name));
    if (icon.isNull())
        return {};
    QPixmap pixmap = icon.pixmap(QSize(size, size), scale);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), tint);
    return pixmap;
}

} // namespace tarvel
