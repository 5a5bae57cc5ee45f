/*
 * Paints a plain rectangle in a colour resolved at each paint rather than stored, so a repaint
 * picks up the colour of the current appearance.
 */
#include "screens/modals/tokenfill.h"

#include "design/design.h"

#include <QPainter>

namespace tarvel {

TokenFill::TokenFill(const DynamicColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color) {}

TokenFill *TokenFill::divider(QWidget *parent) {
    auto *line = new TokenFill(colors::borderSubtle(), parent);
    line->setFixedHeight(1);
    return line;
}

void TokenFill::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), m_color.resolve()); }

} // namespace tarvel
