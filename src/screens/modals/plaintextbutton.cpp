#include "screens/modals/plaintextbutton.h"

#include "design/keyboardfocusring.h"
#include "design/controlkeys.h"

#include <QPainter>

namespace tarvel {

namespace {

constexpr double disabledOpacity = 0.4;
// Room around the title for the keyboard focus ring.
constexpr int ringPaddingX = 6;
constexpr int ringPaddingY = 3;

} // namespace

PlainTextButton::PlainTextButton(const QString &title, const QFont &font, const DynamicColor &color, QWidget *parent)
    : QAbstractButton(parent)
    , m_color(color)
    , m_focusRing(new KeyboardFocusRing(this)) {
    setText(title);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    pressWithReturn(this);
}

QSize PlainTextButton::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 2 + 2 * ringPaddingX, fontMetrics().height() + 2 * ringPaddingY};
}

void PlainTextButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    painter.setPen(m_color.resolve());
    painter.drawText(rect(), Qt::AlignCenter, text());
    painter.setOpacity(1);
    m_focusRing->paint(painter, rect(), 6);
}

} // namespace tarvel
