#pragma once

#include "design/iconlibrary.h"

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// Small painting steps the design system's controls share.
namespace tarvel::painting {

// The device pixels per logical pixel the painter draws at now: the screen's ratio, or the scale of a
// render into an image of another density (QWidget::render keeps the widget's own ratio).
double deviceScale(const QPainter &painter);

// Fills `rect` with `color` as QPainter::fillRect does, in bands of a few dozen rows. Qt's raster engine
// hands a fill of about a hundred rows (spans) or more to its GUI thread pool and waits for it; the first
// such fill starts the pool's threads, which costs a frame a millisecond and more. A translucent colour
// over a tall area (a divider, a panel's fill) stays on this thread this way, with the same pixels.
void fillRectInBands(QPainter &painter, const QRect &rect, const QColor &color);

// A filled rounded rectangle, antialiased; nothing for a transparent colour.
void fillRounded(QPainter &painter, const QRectF &rect, double radius, const QColor &color);

// The 1 px border of the rounded rectangle `rect`, just inside it, antialiased: the outline of a card or a
// floating control.
void outlineRounded(QPainter &painter, const QRectF &rect, double radius, const QColor &color);

// The keyboard focus ring: a 2 px ring in the selection colour just inside `rect`, lined inside with the
// page colour.
void focusRing(QPainter &painter, const QRectF &rect, double radius);

// The glass look of floating controls: a small soft shadow, a translucent "surface.overlay" fill over
// whatever lies behind (no live blur) and a hairline border.
void glass(QPainter &painter, const QRectF &rect, double radius);

// The icon theme of the current appearance ("dark" icons in the dark appearance).
IconTheme currentIconTheme();

// `text` elided to `width` in the painter's font, drawn left-aligned and vertically centred in `rect`.
void elidedText(QPainter &painter, const QRectF &rect, const QString &text, const QColor &color,
                Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// elidedText for a caller that has measured `text` in the painter's font already (`textWidth`): a text
// that fits is drawn without being measured again.
void elidedMeasuredText(QPainter &painter, const QRectF &rect, const QString &text, double textWidth,
                        const QColor &color, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// `text` drawn as elidedText at four points `spread` away around `rect`: the soft halo of a title that
// fades in or out (`color` carries the halo's opacity).
void haloText(QPainter &painter, const QRectF &rect, const QString &text, const QColor &color, double spread);

// Draws `text` with every digit in a cell as wide as the widest digit of the painter's font, so a
// changing counter does not shift sideways (the interface font's own digits are proportional).
// Returns the width drawn; `measureOnly` draws nothing.
double tabularText(QPainter &painter, const QPointF &baselineStart, const QString &text,
                   bool measureOnly = false);

} // namespace tarvel::painting
