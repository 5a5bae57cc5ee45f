/*
 * Draws the picture for an empty grid: a soft glow, three overlapping thumbnail cards and a round
 * badge whose glyph depends on the name. emptyStateIllustration looks up the glyph first and gives
 * a null pixmap if there is none. It then paints from back to front in logical coordinates around
 * the middle of the canvas, with helpers that place each part by its centre.
 */
#include "browser/grid/emptystateillustration.h"

#include "design/iconlibrary.h"
#include "design/shadowpainter.h"
#include "design/tokencolors.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace tarvel {
namespace {

constexpr QSizeF canvas = emptyStateIllustrationSize;
constexpr QSizeF cardSize(112, 80);
constexpr double cardRadius = 12;
constexpr double badgeDiameter = 52;
constexpr double glyphSize = 24;

QString glyphFor(const QString &name) {
    // Built once, at the first call. A name missing from the table yields an empty string, not an
    // error.
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("all"), QStringLiteral("square.grid.2x2.fill")},
        {QStringLiteral("folder"), QStringLiteral("folder.fill")},
        {QStringLiteral("favorites"), QStringLiteral("heart.fill")},
        {QStringLiteral("recent"), QStringLiteral("clock.fill")},
        {QStringLiteral("untagged"), QStringLiteral("tag.fill")},
        {QStringLiteral("trash"), QStringLiteral("trash.fill")},
        {QStringLiteral("searching"), QStringLiteral("magnifyingglass")},
    };
    return glyphs.value(name);
}

QColor withAlpha(QColor color, double alpha) {
    // Multiplies the colour's own alpha instead of replacing it: 0.5 with a factor of 0.7 becomes
    // 0.35.
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

// One thumbnail card centred on `centre`, turned by `degrees`; the front card carries a small landscape.
void drawCard(QPainter &painter, QPointF centre, double degrees, bool front) {
    painter.save();
    // Moving the origin to the centre before rotating turns the card about its own middle. Its
    // rectangle then runs from -56 to 56 across and from -40 to 40 down.
    painter.translate(centre);
    painter.rotate(degrees);
    const QRectF card(QPointF(-cardSize.width() / 2, -cardSize.height() / 2), cardSize);
    if (front)
        shadows::paint(painter, card, cardRadius, colors::largeElevationSpecs());
    // The overlay surface is opaque in both appearances, so the cards behind never show through.
    painter.setPen(QPen(colors::borderSubtle().resolve(), 1));
    painter.setBrush(colors::surfaceOverlay().resolve());
    // Half a pixel of inset keeps the 1-wide border inside the card's rectangle.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);
    const QColor motif = withAlpha(colors::contentMuted().resolve(), front ? 0.35 : 0.2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(motif);
    painter.drawEllipse(QPointF(card.left() + 28, card.top() + 24), 7, 7);
    QPainterPath hills;
    // Two peaks on a shared base 14 above the card's bottom edge: the left one at (-14, -2), the
    // dip at (4, 10), the lower right one at (18, 6).
    hills.moveTo(card.left() + 14, card.bottom() - 14);
    hills.lineTo(card.left() + 42, card.top() + 38);
    hills.lineTo(card.left() + 60, card.bottom() - 30);
    hills.lineTo(card.left() + 74, card.top() + 46);
    hills.lineTo(card.right() - 14, card.bottom() - 14);
    hills.closeSubpath();
    painter.drawPath(hills);
    painter.restore();
}

void drawBadge(QPainter &painter, QPointF centre, const Icon &glyph) {
    const QRectF disc(centre - QPointF(badgeDiameter / 2, badgeDiameter / 2),
                      QSizeF(badgeDiameter, badgeDiameter));
    // The shadow goes under an opaque disc, and the accent tint over it, so the cards do not show
    // through even where the tint is translucent.
    shadows::paint(painter, disc, badgeDiameter / 2, colors::smallElevationSpecs());
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors::surfaceOverlay().resolve());
    painter.drawEllipse(disc);
    painter.setBrush(colors::accentSurfaceDecorativeMuted().resolve());
    painter.setPen(QPen(colors::accentBorderDecorativeSubtle().resolve(), 1.5));
    // Half the 1.5-wide pen is taken off each side, which keeps the outline within the disc.
    painter.drawEllipse(disc.adjusted(0.75, 0.75, -0.75, -0.75));
    const QRectF box(centre - QPointF(glyphSize / 2, glyphSize / 2), QSizeF(glyphSize, glyphSize));
    IconLibrary::shared().paint(painter, box, glyph, colors::accentContentDecorativeStrong().resolve());
}

} // namespace

QPixmap emptyStateIllustration(const QString &name, double devicePixelRatio) {
    const std::optional<Icon> glyph = IconLibrary::shared().templateIcon(glyphFor(name));
    if (!glyph)
        return {};
    QPixmap picture((canvas * devicePixelRatio).toSize());
    // Set before the painter opens, so drawing uses logical units: at ratio 2 the pixmap has twice
    // the pixels each way while the coordinates stay the same.
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);

    const QPointF middle(canvas.width() / 2, canvas.height() / 2);
    // A faint accent glow grounds the cards; it fades out before the edge of its ellipse.
    painter.save();
    painter.translate(middle);
    // Squashes the circle to the canvas's proportions: its radius of half the width becomes half
    // the height vertically, so the glow just reaches all four edges.
    painter.scale(1, canvas.height() / canvas.width());
    const double glowRadius = canvas.width() / 2;
    QRadialGradient glow(QPointF(0, 0), glowRadius);
    glow.setColorAt(0, withAlpha(colors::accentSurfaceDecorativeMuted().resolve(), 0.7));
    glow.setColorAt(1, Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(0, 0), glowRadius, glowRadius);
    painter.restore();

    // The tilted cards come first, so the front card covers their inner parts.
    drawCard(painter, middle + QPointF(-38, -2), -8, false);
    drawCard(painter, middle + QPointF(38, -2), 8, false);
    drawCard(painter, middle + QPointF(0, 4), 0, true);
    // The front card's lower right corner lies at (56, 44) from the middle, so the badge's centre
    // sits 4 inside it and the disc covers that corner.
    drawBadge(painter, middle + QPointF(52, 40), *glyph);
    return picture;
}

} // namespace tarvel
