/*
 * Writes the resolved colour into the label's palette at construction, on setColor and on each
 * appearance change, because a palette holds a plain QColor that does not follow the appearance.
 */
#include "design/tokenlabel.h"

#include "design/appearance.h"

namespace tarvel {

TokenLabel::TokenLabel(const QString &text, const QFont &font, const DynamicColor &color, QWidget *parent)
    : QLabel(text, parent)
    , m_color(color) {
    setFont(font);
    applyColor();
    connect(&Appearance::shared(), &Appearance::changed, this, &TokenLabel::applyColor);
}

void TokenLabel::setColor(const DynamicColor &color) {
    m_color = color;
    applyColor();
}

void TokenLabel::applyColor() {
    // Starts from the current palette so its other roles stay.
    QPalette palette = this->palette();
    const QColor color = m_color.resolve();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, color);
    setPalette(palette);
}

} // namespace tarvel
