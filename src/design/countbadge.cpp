/*
 * Draws a number in a small pill laid over the corner of another widget. A new count resizes the
 * pill first and then goes through follow(), because the position depends on the width.
 */
#include "design/countbadge.h"

#include "design/controlpainting.h"
#include "design/fonts.h"
#include "design/tokencolors.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tarvel {

CountBadge::CountBadge(QWidget &target)
    : QWidget(target.parentWidget())
    , m_target(&target) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(fonts::token(QStringLiteral("font-size.2xs"), 10, QStringLiteral("font-weight.semibold")));
    hide();
}

void CountBadge::setCount(int count) {
    m_count = count;
    m_text = count < 1 ? QString() : QString::number(count);
    const QFontMetricsF metrics(font());
    // The width never falls below the height: a 7 px wide text needs 15 px and gets 16, a disc,
    // while a 14 px text makes a pill of 22 px.
    resize(std::max(side, int(std::ceil(metrics.horizontalAdvance(m_text))) + 8), side);
    follow();
    update();
}

void CountBadge::follow() {
    if (!m_target)
        return;
    const QRect target = m_target->geometry();
    // QRect::right() is one pixel short of the real edge, hence the + 1. For a target at x 100
    // that is 30 wide, a 16 px badge goes to 129 + 1 + 4 - 16 = 118 and ends at 134, 4 px past the
    // edge.
    move(target.right() + 1 + overhang - width(), target.top() - overhang);
    setVisible(m_count >= 1 && m_target->isVisible());
    raise();
}

void CountBadge::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painting::fillRounded(painter, rect(), side / 2.0, colors::actionsPrimaryDefault().resolve());
    painter.setFont(font());
    painter.setPen(colors::contentOnAccentStrong().resolve());
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

} // namespace tarvel
