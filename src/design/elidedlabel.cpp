// A one-line label shortened with an ellipsis.

#include "design/elidedlabel.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace tarvel {

ElidedLabel::ElidedLabel(const QFont &font, const DynamicColor &color, Qt::TextElideMode mode, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_mode(mode) {
    setFont(font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString &text) {
    m_text = text;
    setToolTip(text);
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(m_text, m_mode, width());
}

QSize ElidedLabel::sizeHint() const {
    // The text's width rounded up: QFontMetrics rounds to the nearest pixel, and a width rounded down leaves
    // the whole text a fraction too wide for itself, so "Mood" showed as "Mo…".
    return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_text))), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(m_color.resolve());
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

} // namespace tarvel
