#include "screens/modals/plaintextbutton.h"

#include "design/keyboardfocusring.h"
#include "design/controlkeys.h"
#include "design/tokencolors.h"

#include <QPainter>

namespace tarvel {

namespace {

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
    // Disabled, the muted text colour that a disabled field's text has: with no fill of its own the label
    // lies on its bar, where the title's colour dimmed read at 2.2:1 (dark) and the buttons' disabled
    // label colour, made for their quiet fill, at 2.7:1 (light).
    painter.setPen((isEnabled() ? m_color : colors::contentMuted()).resolve());
    painter.drawText(rect(), Qt::AlignCenter, text());
    m_focusRing->paint(painter, rect(), 6);
}

} // namespace tarvel
