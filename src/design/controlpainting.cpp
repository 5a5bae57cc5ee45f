/*
 * Helpers that draw rounded fills and outlines, the focus ring, a translucent panel, and text that
 * is elided, given a halo or set with even digits. Fills and outlines have two routes: on whole
 * device pixels the shape is put together from clipped corners and straight runs, otherwise it is
 * drawn in one call. The rounded shapes save and restore the painter, whereas the elided text
 * helpers leave their colour set as its pen.
 */
#include "design/controlpainting.h"

#include "design/appearance.h"
#include "design/shadowpainter.h"
#include "design/tokencolors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tarvel::painting {

double deviceScale(const QPainter &painter) {
    const double screen = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform transform = painter.deviceTransform();
    // The root of the determinant is the scale of lengths: twice the size both ways gives √4 = 2,
    // while a rotation alone gives 1.
    const double drawn =
        std::sqrt(std::abs(transform.m11() * transform.m22() - transform.m12() * transform.m21()));
    return std::max(screen, drawn);
}

namespace {

// A large rounded rectangle at whole pixels is drawn in pieces that keep it off Qt's GUI thread pool (see
// fillRectInBands): each corner is the whole shape clipped to the corner's square, so its pixels get the
// very coverage the whole shape gives them, and the straight runs between the corners are whole pixels.
constexpr int bandRows = 48;

// The corner squares' side when `rect` can be drawn in pieces: it lies on whole device pixels and its
// corners leave straight runs between them. None otherwise (a fractional position, a scale, a rotation).
std::optional<int> cornerSide(const QPainter &painter, const QRectF &rect, double radius) {
    const QTransform transform = painter.deviceTransform();
    const auto whole = [](double value) { return value == std::round(value); };
    // Up to a pure translation one unit is one device pixel. A screen with a pixel ratio of 2
    // brings a scale into this transform, so shapes there are drawn whole.
    if (transform.type() > QTransform::TxTranslate || !whole(transform.dx()) || !whole(transform.dy()))
        return std::nullopt;
    if (!whole(rect.x()) || !whole(rect.y()) || !whole(rect.width()) || !whole(rect.height()) || radius <= 0)
        return std::nullopt;
    const int side = int(std::ceil(radius));
    // The squares must leave at least one pixel between them: a radius of 7.5 gives a side of 8,
    // so a width of 16 is refused and 17 passes.
    if (2 * side >= rect.width() || 2 * side >= rect.height())
        return std::nullopt;
    return side;
}

// Runs `draw` once for each corner square of `rect`, clipped to it.
template<typename Draw>
void drawCorners(QPainter &painter, const QRect &rect, int side, Draw draw) {
    // QRect's right() and bottom() are the last pixels inside, hence the + 1: from 0 and 100 wide
    // with a side of 16, the right squares start at 99 + 1 − 16 = 84.
    for (const QPoint corner : {rect.topLeft(), QPoint(rect.right() + 1 - side, rect.top()),
                                QPoint(rect.left(), rect.bottom() + 1 - side),
                                QPoint(rect.right() + 1 - side, rect.bottom() + 1 - side)}) {
        painter.save();
        // A clip set by the caller is narrowed, never widened; restore() brings it back before the
        // next corner.
        painter.setClipRect(QRect(corner, QSize(side, side)),
                            painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        draw();
        painter.restore();
    }
}

} // namespace

void fillRectInBands(QPainter &painter, const QRect &rect, const QColor &color) {
    // The last band takes what is left: 100 rows make bands of 48, 48 and 4. An empty rectangle
    // draws nothing.
    for (int top = rect.top(); top <= rect.bottom(); top += bandRows)
        painter.fillRect(QRect(rect.left(), top, rect.width(), std::min(bandRows, rect.bottom() + 1 - top)),
                         color);
}

void fillRounded(QPainter &painter, const QRectF &rect, double radius, const QColor &color) {
    if (color.alpha() == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const auto drawWhole = [&] { painter.drawRoundedRect(rect, radius, radius); };
    if (const std::optional<int> side = cornerSide(painter, rect, radius)) {
        const QRect area = rect.toRect();
        drawCorners(painter, area, *side, drawWhole);
        const int sideHeight = area.height() - 2 * *side;
        // The middle column at full height, then the left and right runs between the corners. They
        // meet without overlapping, so a translucent colour is not laid on twice: 100 by 60 with a
        // side of 16 gives 68 by 60 and two of 16 by 28.
        fillRectInBands(painter, area.adjusted(*side, 0, -*side, 0), color);
        fillRectInBands(painter, QRect(area.left(), area.top() + *side, *side, sideHeight), color);
        fillRectInBands(painter, QRect(area.right() + 1 - *side, area.top() + *side, *side, sideHeight),
                        color);
    } else {
        drawWhole();
    }
    painter.restore();
}

void outlineRounded(QPainter &painter, const QRectF &rect, double radius, const QColor &color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    const auto drawWhole = [&] {
        // Half a pixel inward, the 1 px line covers exactly the outermost pixels, the same ones
        // the straight runs below fill, so the corners join them.
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    };
    if (const std::optional<int> side = cornerSide(painter, rect, radius)) {
        const QRect area = rect.toRect();
        drawCorners(painter, area, *side, drawWhole);
        const int runWidth = area.width() - 2 * *side;
        const int runHeight = area.height() - 2 * *side;
        painter.fillRect(QRect(area.left() + *side, area.top(), runWidth, 1), color);
        painter.fillRect(QRect(area.left() + *side, area.bottom(), runWidth, 1), color);
        fillRectInBands(painter, QRect(area.left(), area.top() + *side, 1, runHeight), color);
        fillRectInBands(painter, QRect(area.right(), area.top() + *side, 1, runHeight), color);
    } else {
        drawWhole();
    }
    painter.restore();
}

void focusRing(QPainter &painter, const QRectF &rect, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Taken from the palette of the current look, not from the painter or a widget, so a widget's
    // own palette does not alter the ring.
    const QPalette palette = Appearance::palette(Appearance::shared().look());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette.color(QPalette::Highlight), 2));
    // Centred 1 px inside the edge, the 2 px pen covers 0 to 2; the hairline at 2.5 covers 2 to 3,
    // right against it. The radii stop at zero for shapes with small or square corners.
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), std::max(0.0, radius - 1), std::max(0.0, radius - 1));
    // A hairline of the page colour inside the ring keeps it apart from a fill of the accent's own colour
    // (a selected tab, a primary button).
    painter.setPen(QPen(palette.color(QPalette::Window), 1));
    painter.drawRoundedRect(rect.adjusted(2.5, 2.5, -2.5, -2.5), std::max(0.0, radius - 2.5),
                            std::max(0.0, radius - 2.5));
    painter.restore();
}

// The order counts: the shadow lies lowest, the fill lets 28% of it and of the page through, and
// the border goes on top at its own strength.
void glass(QPainter &painter, const QRectF &rect, double radius) {
    shadows::paint(painter, rect, radius, colors::smallElevationSpecs());
    QColor fill = colors::surfaceOverlay().resolve();
    fill.setAlphaF(0.72f);
    fillRounded(painter, rect, radius, fill);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors::borderInteractiveDefault().resolve(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.restore();
}

IconTheme currentIconTheme() {
    return Appearance::shared().isDark() ? IconTheme::dark : IconTheme::light;
}

void elidedText(QPainter &painter, const QRectF &rect, const QString &text, const QColor &color,
                Qt::Alignment alignment) {
    // Measured with the painter's font, so the caller sets the font first.
    const QString shown = QFontMetricsF(painter.font()).elidedText(text, Qt::ElideRight, rect.width());
    painter.setPen(color);
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, shown);
}

void elidedMeasuredText(QPainter &painter, const QRectF &rect, const QString &text, double textWidth,
                        const QColor &color, Qt::Alignment alignment) {
    // For callers that already know the width: text that fits is drawn without being measured
    // again. `textWidth` has to come from the painter's present font.
    if (textWidth > rect.width()) {
        elidedText(painter, rect, text, color, alignment);
        return;
    }
    painter.setPen(color);
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, text);
}

// Draws only the halo, as four shifted copies; the text itself is the caller's to draw on top
// afterwards. The shifted rectangles keep their width, so all four copies elide at the same place.
void haloText(QPainter &painter, const QRectF &rect, const QString &text, const QColor &color, double spread) {
    for (const QPointF offset : {QPointF(-spread, 0), QPointF(spread, 0), QPointF(0, -spread), QPointF(0, spread)})
        elidedText(painter, rect.translated(offset), text, color);
}

// Gives each digit a cell as wide as the widest of 0 to 9, so a changing number keeps its width. A
// digit 5 wide in a cell of 7 is drawn 1 further right and moves on by 7. The width returned is
// the same with `measureOnly`, so text can be measured first and then placed.
double tabularText(QPainter &painter, const QPointF &baselineStart, const QString &text, bool measureOnly) {
    const QFontMetricsF metrics(painter.font());
    double digitCell = 0;
    for (QChar digit = u'0'; digit <= u'9'; digit = QChar(digit.unicode() + 1))
        digitCell = std::max(digitCell, metrics.horizontalAdvance(digit));
    double x = baselineStart.x();
    for (const QChar character : text) {
        const double advance = metrics.horizontalAdvance(character);
        const double cell = character.isDigit() ? digitCell : advance;
        if (!measureOnly)
            painter.drawText(QPointF(x + (cell - advance) / 2, baselineStart.y()), QString(character));
        x += cell;
    }
    return x - baselineStart.x();
}

} // namespace tarvel::painting
