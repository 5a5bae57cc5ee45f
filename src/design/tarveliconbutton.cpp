/*
 * Draws a circular button that carries one icon and resolves its colours afresh at each paint. The
 * size picks a diameter and an icon side, which the constructor, the size hint, the focus ring and
 * the painting read from one table so that they agree. Painting lays down the disc first, then
 * tries the state-aware icon for the current theme and hover state, and turns to the template icon
 * only when that gives nothing.
 */
#include "design/tarveliconbutton.h"

#include "design/controlpainting.h"
#include "design/iconlibrary.h"
#include "design/tokencolors.h"

#include <QPainter>

namespace tarvel {

namespace {

DynamicColor fill(TarvelIconButtonVariant variant, bool hovered) {
    switch (variant) {
    case TarvelIconButtonVariant::ghost:
        return hovered ? colors::actionsSecondaryHover() : DynamicColor();
    case TarvelIconButtonVariant::secondary:
        return hovered ? colors::actionsSecondaryHover() : colors::actionsSecondaryDefault();
    case TarvelIconButtonVariant::filled:
        break;
    }
    // At rest the filled variant scales the secondary colour's opacity by 0.5, so the fallback
    // white at 0.08 becomes 0.04; hovered, it matches the other variants.
    return hovered ? colors::actionsSecondaryHover() : colors::actionsSecondaryDefault().withAlphaScaled(0.5);
}

DynamicColor symbolColor(TarvelIconButtonVariant variant, bool hovered) {
    if (variant == TarvelIconButtonVariant::secondary || hovered)
        return colors::contentStrong();
    return colors::contentSubtle();
}

} // namespace

TarvelIconButtonMetrics tarvelIconButtonMetrics(TarvelIconButtonSize size) {
    switch (size) {
    case TarvelIconButtonSize::xsmall:
        return {16, 14};
    case TarvelIconButtonSize::small:
        return {24, 14};
    case TarvelIconButtonSize::medium:
        break;
    case TarvelIconButtonSize::large:
        return {40, 18};
    }
    return {32, 16};
}

TarvelIconButton::TarvelIconButton(const QString &icon, const QString &pdfIconName,
                                   TarvelIconButtonVariant variant, TarvelIconButtonSize size,
                                   QWidget *parent)
    : PaintedButton(ClickOn::release, HoverRule::followsPointer, parent)
    , m_variant(variant)
    , m_size(size)
    , m_icon(icon)
    , m_pdfIconName(pdfIconName) {
    const int diameter = tarvelIconButtonMetrics(size).diameter;
    setFixedSize(diameter, diameter);
}

QString TarvelIconButton::pdfIconResourceName() const {
    if (m_pdfIconName.isEmpty())
        return {};
    return stateIconName(painting::currentIconTheme(), m_pdfIconName,
                         isHovered() ? IconState::hover : IconState::defaultState);
}

QSize TarvelIconButton::sizeHint() const {
    const int diameter = tarvelIconButtonMetrics(m_size).diameter;
    return {diameter, diameter};
}

double TarvelIconButton::focusRingRadius() const { return tarvelIconButtonMetrics(m_size).diameter / 2.0; }

void TarvelIconButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Set before anything is drawn so that the disc and the icon are both dimmed.
    if (!isEnabled())
        painter.setOpacity(0.5);
    const TarvelIconButtonMetrics metrics = tarvelIconButtonMetrics(m_size);
    painting::fillRounded(painter, rect(), metrics.diameter / 2.0, fill(m_variant, isHovered()).resolve());

    const IconLibrary &icons = IconLibrary::shared();
    std::optional<Icon> icon;
    if (!m_pdfIconName.isEmpty())
        icon = icons.stateIcon(pdfIconResourceName());
    if (!icon && !m_icon.isEmpty())
        icon = icons.templateIcon(m_icon);
    // With neither icon found the button stays a bare disc.
    if (!icon)
        return;
    // Centres the icon: a small button is 24 wide with a 14 icon, so the margin is (24 - 14) / 2 =
    // 5 on each side.
    const double side = metrics.iconSize;
    icons.paint(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side), *icon,
                symbolColor(m_variant, isHovered()).resolve());
}

} // namespace tarvel
