/*
 * Holds a corner radius, a margin and a list of shadow specs, and hands them to shadows::paint()
 * at each repaint. Each setter schedules that repaint itself, so they can be called in any order.
 */
#include "design/shadowstackview.h"

#include "design/appearance.h"
#include "design/shadowpainter.h"

#include <QPainter>

namespace tarvel {

ShadowStackView::ShadowStackView(QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void ShadowStackView::setCornerRadius(double radius) {
    m_cornerRadius = radius;
    update();
}

void ShadowStackView::setShadowSpecs(const QList<colors::ShadowSpec> &specs) {
    m_specs = specs;
    update();
}

void ShadowStackView::setMargin(int margin) {
    m_margin = margin;
    update();
}

QRectF ShadowStackView::panelRect() const {
    // With a margin of 16, a view of 132 by 72 leaves a panel of 100 by 40.
    return QRectF(rect()).adjusted(m_margin, m_margin, -m_margin, -m_margin);
}

void ShadowStackView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    shadows::paint(painter, panelRect(), m_cornerRadius, m_specs);
}

} // namespace tarvel
