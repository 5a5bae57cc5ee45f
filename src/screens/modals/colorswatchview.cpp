// A round tag colour: the picker's swatch and the tag row's dot.

#include "screens/modals/colorswatchview.h"

#include "design/controlkeys.h"
#include "design/iconlibrary.h"
#include "design/keyboardfocusring.h"
#include "design/tokencolors.h"

#include <QPainter>

namespace tarvel {

namespace {

constexpr qreal hoveredOpacity = 0.7;
constexpr int checkmarkSize = 10;

} // namespace

ColorSwatchView::ColorSwatchView(TagColor color, bool isSelected, Hover hover, QWidget *parent)
    : QAbstractButton(parent)
    , m_color(color)
    , m_isSelected(isSelected)
    , m_hover(hover)
    , m_focusRing(new KeyboardFocusRing(this)) {
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // QAbstractButton already answers Space; this call adds Return.
    pressWithReturn(this);
    setAccessibleName(tagColorRawValues.text(color));
}

void ColorSwatchView::setColor(TagColor color) {
    // An unchanged colour costs no repaint and no new accessible name.
    if (m_color == color)
        return;
    m_color = color;
    setAccessibleName(tagColorRawValues.text(color));
    update();
}

void ColorSwatchView::enterEvent(QEnterEvent *event) {
    // Recorded in both hover modes; only paintEvent looks at m_hover, so a steady swatch repaints
    // here but looks the same.
    m_isHovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ColorSwatchView::leaveEvent(QEvent *event) {
    m_isHovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ColorSwatchView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_hover == Hover::dims && m_isHovered ? hoveredOpacity : 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors::tagColor(m_color).resolve());
    painter.drawEllipse(QRectF(rect()));
    // Back to full strength before the ring and checkmark, so only the disc fades under the
    // pointer.
    painter.setOpacity(1.0);
    // Half the side, 20 / 2 = 10, makes the ring's corners follow the circle.
    m_focusRing->paint(painter, rect(), side / 2.0);
    if (!m_isSelected)
        return;
    const IconLibrary &icons = IconLibrary::shared();
    // Without the icon the swatch is painted as if unselected.
    if (const auto checkmark = icons.templateIcon(QStringLiteral("checkmark"))) {
        // Centres the checkmark: (20 - 10) / 2 leaves 5 pixels on each side.
        const QRect box((side - checkmarkSize) / 2, (side - checkmarkSize) / 2, checkmarkSize, checkmarkSize);
        icons.paint(painter, box, *checkmark, Qt::white);
    }
}

} // namespace tarvel
