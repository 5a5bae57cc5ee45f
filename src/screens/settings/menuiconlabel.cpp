// The round face of a library row's menu button.

#include "screens/settings/menuiconlabel.h"

#include "design/design.h"
#include "design/iconlibrary.h"

#include <QPainter>

namespace tarvel {

MenuIconLabel::MenuIconLabel(int buttonSize, int iconSize, QWidget *parent)
    : QWidget(parent)
    , m_iconSize(iconSize) {
    setFixedSize(buttonSize, buttonSize);
    // The menu button under it takes the pointer.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString MenuIconLabel::imageName(bool isDark, bool hovered) {
    return stateIconName(isDark ? IconTheme::dark : IconTheme::light, QStringLiteral("menu"),
                         hovered ? IconState::hover : IconState::defaultState);
}

// The label receives no pointer events itself, so its hover state has to be set from outside. An
// unchanged value returns early and saves a repaint.
void MenuIconLabel::setHovered(bool hovered) {
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

// Appearance and colours are looked up on each paint, so a repaint is enough to follow a change
// between light and dark.
void MenuIconLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn first, so the glyph lies on top of the circle. The glyph is then centred: a 16 px icon
    // in a 28 px button starts 6 px from the left and top.
    if (m_hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors::actionsSecondaryHover().resolve());
        painter.drawEllipse(QRectF(rect()));
    }
    if (const std::optional<Icon> icon = IconLibrary::shared().stateIcon(imageName(Appearance::shared().isDark(), m_hovered)))
        IconLibrary::shared().paint(painter,
                                    QRectF((width() - m_iconSize) / 2.0, (height() - m_iconSize) / 2.0, m_iconSize,
                                           m_iconSize),
                                    *icon, colors::contentStrong().resolve());
}

} // namespace tarvel
