#include "screens/modals/plaintextbutton.h"

#include <QPainter>

namespace tarvel {

namespace {

constexpr double disabledOpacity = 0.4;

} // namespace

PlainTextButton::PlainTextButton(const QString &title, const QFont &font, const DynamicColor &color, QWidget *parent)
    : QAbstractButton(parent)
    , m_color(color) {
    setText(title);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

QSize PlainTextButton::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 2, fontMetrics().height()};
}

void PlainTextButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    painter.setPen(m_color.resolve());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace tarvel
