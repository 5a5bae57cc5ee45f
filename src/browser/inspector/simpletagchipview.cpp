/*
 * Measures its label once and uses that one size both for the size hint and for placing the text,
 * so the two agree as long as label and font stay as constructed.
 */
#include "browser/inspector/simpletagchipview.h"

#include "design/fonts.h"
#include "design/tokencolors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextDocument>

namespace tarvel {

SimpleTagChipView::SimpleTagChipView(const QString &label, const QString &category, QWidget *parent)
    : ChipView(parent)
    , m_label(label)
    , m_category(category) {
    setFont(fonts::token(QStringLiteral("font-size.xs"), 12));
    // The font has to be set before this, since the metrics are taken from it.
    const QFontMetrics metrics(font());
    m_labelSize = QSize(metrics.horizontalAdvance(m_label), metrics.height());
    // Converted, so that a value holding markup shows as the text it is.
    setToolTip(Qt::convertFromPlainText(m_category + QStringLiteral(": ") + m_label));
}

QSize SimpleTagChipView::sizeHint() const {
    // A label measuring 40 by 14 asks for 60 by 24.
    return m_labelSize + QSize(2 * horizontalPadding, 2 * verticalPadding);
}

void SimpleTagChipView::paintEvent(QPaintEvent *event) {
    // The base class paints first, so the label lies on top of what it draws.
    ChipView::paintEvent(event);
    QPainter painter(this);
    painter.setPen(colors::contentStrong().resolve());
    painter.drawText(QRect(QPoint(horizontalPadding, verticalPadding), m_labelSize), Qt::AlignLeft | Qt::AlignVCenter,
                     m_label);
}

} // namespace tarvel
