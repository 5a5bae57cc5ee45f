/*
 * Paints a capsule button from two independent states: hover, real or forced, and the title's
 * visibility from 0 to 1. The setters store a value and ask for a repaint; a new title also tells
 * the layout, since the width hint depends on the text. Painting then derives the colours, the
 * icon and all positions from the stored state, from the glass at the bottom to the title on top.
 */
#include "browser/content/hoverableglassbutton.h"

#include "design/controlpainting.h"
#include "design/fonts.h"
#include "design/iconlibrary.h"
#include "design/tokencolors.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tarvel {
namespace {

constexpr double iconSide = 16;
constexpr double titlePadding = 12; // beside a title; an icon alone is centred
constexpr double iconTitleSpacing = 6;
constexpr double fadeShadowBlur = 2.5;
constexpr double fadeShadowOpacity = 0.24;

} // namespace

HoverableGlassButton::HoverableGlassButton(const QString &iconBaseName, QWidget *parent)
    : PaintedButton(ClickOn::press, HoverRule::followsPointer, parent)
    , m_iconBaseName(iconBaseName) {
    setFont(fonts::token(QStringLiteral("font-size.s"), 13));
    setFixedHeight(int(buttonHeight));
}

void HoverableGlassButton::setTitle(const QString &title) {
    m_title = title;
    updateGeometry();
    update();
}

// The size hint ignores the visibility and keeps asking for the whole title, so a caller that
// shrinks the button while fading has to set the width itself.
void HoverableGlassButton::setTitleVisibility(double visibility) {
    m_titleVisibility = std::clamp(visibility, 0.0, 1.0);
    update();
}

void HoverableGlassButton::setForceHoverAppearance(bool force) {
    m_forceHover = force;
    update();
}

QString HoverableGlassButton::iconResourceName() const {
    return stateIconName(painting::currentIconTheme(), m_iconBaseName,
                         looksHovered() ? IconState::hover : IconState::defaultState);
}

double HoverableGlassButton::fittingWidth(const QFont &font, const QString &title) {
    if (title.isEmpty())
        return buttonHeight;
    // Rounded up so that a fractional text width does not cut the title: a title 40.3 wide needs
    // 24 + 16 + 6 + 40.3 = 86.3, which gives 87.
    return std::ceil(2 * titlePadding + iconSide + iconTitleSpacing + QFontMetricsF(font).horizontalAdvance(title));
}

QSize HoverableGlassButton::sizeHint() const { return {int(fittingWidth()), int(buttonHeight)}; }

void HoverableGlassButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow needs a little room inside the button's own rectangle.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = capsule.height() / 2;
    painting::glass(painter, capsule, radius);
    const bool hovered = looksHovered();
    if (hovered)
        painting::fillRounded(painter, capsule, radius, colors::surfaceInteractiveHover().resolve());

    const QColor label = (hovered ? colors::contentStrong() : colors::contentSubtle()).resolve();
    const double shown = m_title.isEmpty() ? 0 : m_titleVisibility;
    const double titleWidth = m_title.isEmpty() ? 0 : QFontMetricsF(font()).horizontalAdvance(m_title);
    const double natural = iconSide + (m_title.isEmpty() ? 0 : iconTitleSpacing + titleWidth * shown);
    const double centredInset = (buttonHeight - iconSide) / 2;
    // Slides from the inset that centres a lone icon, (32 - 16) / 2 = 8, to the title padding of
    // 12; at half visibility it is 10.
    const double inset = centredInset + shown * (titlePadding - centredInset);
    // Centres the icon and title in a button wider than they need; in a narrower one the inset
    // wins and the title is cut at its end.
    double x = std::max(inset, (width() - natural) / 2);

    const IconLibrary &icons = IconLibrary::shared();
    std::optional<Icon> icon = icons.stateIcon(iconResourceName());
    if (!icon)
        icon = icons.templateIcon(m_iconBaseName);
    if (icon)
        icons.paint(painter, QRectF(x, (height() - iconSide) / 2, iconSide, iconSide), *icon, label);
    // Advances even when no icon was found, so the title keeps its place.
    x += iconSide + iconTitleSpacing;

    if (m_title.isEmpty() || shown <= 0)
        return;
    painter.setFont(font());
    // In a button 32 wide at half visibility the inset is 10 and x is 32, which leaves 32 - 10 -
    // 32 = -10, so the width is held at 0.
    const QRectF titleBox(x, 0, std::max(0.0, width() - inset - x), height());
    const double fade = 1 - shown;
    if (fade > 0) {
        // A fading title blurs softly: a faint halo in its own colour that is gone once it is whole.
        QColor halo = label;
        // Halo opacity and blur shrink together as the title appears: at half visibility they are
        // 0.12 and 1.25.
        halo.setAlphaF(float(fade * fadeShadowOpacity));
        painting::haloText(painter, titleBox, m_title, halo, fade * fadeShadowBlur);
    }
    QColor text = label;
    text.setAlphaF(float(label.alphaF() * shown));
    painting::elidedText(painter, titleBox, m_title, text);
}

} // namespace tarvel
