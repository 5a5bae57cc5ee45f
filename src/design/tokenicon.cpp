/*
 * Paints one named icon, looking up both the icon and its colour at each paint, so the setters
 * only store a value and ask for a repaint.
 */
#include "design/tokenicon.h"

#include "design/appearance.h"
#include "design/iconlibrary.h"

#include <QPainter>

namespace tarvel {

TokenIcon::TokenIcon(const QString &iconName, int size, const DynamicColor &color, QWidget *parent)
    : QWidget(parent)
    , m_iconName(iconName)
    , m_color(color) {
    setFixedSize(size, size);
    // update() is overloaded, so the connection has to pick the form without arguments.
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void TokenIcon::setIconName(const QString &iconName) {
    m_iconName = iconName;
    update();
}

void TokenIcon::setColor(const DynamicColor &color) {
    m_color = color;
    update();
}

void TokenIcon::paintEvent(QPaintEvent *) {
    const IconLibrary &icons = IconLibrary::shared();
    // An unknown name paints nothing.
    if (const auto icon = icons.named(m_iconName)) {
        QPainter painter(this);
        icons.paint(painter, rect(), *icon, m_color.resolve());
    }
}

} // namespace tarvel
