/*
 * Turns a zero-based index and a total into text, fits the widget to that text and paints it
 * centred on a translucent black pill.
 */
#include "browser/inspector/navigationbadgeview.h"

#include "design/fonts.h"

#include <QPainter>

namespace tarvel {

namespace {

constexpr int badgeHorizontalInset = 8;
constexpr int badgeVerticalInset = 4;
constexpr double badgeCornerRadius = 10;

} // namespace

NavigationBadgeView::NavigationBadgeView(QWidget *parent)
    : QWidget(parent) {
    setFont(fonts::system(11, QFont::Medium));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// This name hides QWidget::update(), so the repaint below has to be asked for by its qualified
// name. The resize keeps the top-left corner in place: when the text grows, as from "9/10" to
// "10/10", the badge widens to the right.
void NavigationBadgeView::update(int index, int total) {
    m_text = QString::number(index + 1) + QLatin1Char('/') + QString::number(total);
    resize(sizeHint());
    QWidget::update();
}

QSize NavigationBadgeView::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text) + 2 * badgeHorizontalInset,
            metrics.height() + 2 * badgeVerticalInset};
}

void NavigationBadgeView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, int(0.7 * 255)));
    // Half the height caps the radius, so the ends are at most semicircles; the full 10 applies
    // from a height of 20.
    const double radius = std::min(badgeCornerRadius, height() / 2.0);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

} // namespace tarvel
