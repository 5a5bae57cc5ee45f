/*
 * Paints a round button in two layers, a fill and then an icon, both chosen from the variant, the
 * hover look and the enabled state. The setters store a value and most of them request a repaint;
 * nothing is cached, so paintEvent() works out colours, icon name and geometry anew each time. The
 * size is the exception, since it also fixes the widget's dimensions. Hover counts only while the
 * button is enabled, which is why a disabled button falls back to its resting fill.
 */
#include "design/appiconbutton.h"

#include "design/controlpainting.h"
#include "design/iconlibrary.h"
#include "design/tokencolors.h"

#include <QEvent>
#include <QPainter>

namespace tarvel {

namespace {

// Only primary has a fill of its own for the disabled state; the other variants rely on the caller
// passing hovered as false then. Glass gets an empty colour in every state.
DynamicColor background(AppIconButtonVariant variant, bool hovered, bool enabled) {
    if (!enabled && variant == AppIconButtonVariant::primary)
        return colors::actionsDisabled();
    switch (variant) {
    case AppIconButtonVariant::ghost:
        return hovered ? colors::actionsSecondaryHover() : DynamicColor();
    case AppIconButtonVariant::secondary:
        return hovered ? colors::actionsSecondaryHover() : colors::actionsSecondaryDefault();
    // At rest this is the secondary fill at half its alpha; on hover the two variants look the
    // same.
    case AppIconButtonVariant::filled:
        return hovered ? colors::actionsSecondaryHover()
                       : colors::actionsSecondaryDefault().withAlphaScaled(0.5);
    case AppIconButtonVariant::primary:
        return hovered ? colors::actionsPrimaryHover() : colors::actionsPrimaryDefault();
    case AppIconButtonVariant::glass:
        return DynamicColor();
    case AppIconButtonVariant::hudGlass:
        break;
    }
    // Reached by hudGlass alone: white at 15% on hover, an empty colour otherwise.
    return hovered ? DynamicColor(QColor::fromRgbF(1, 1, 1, 0.15f)) : DynamicColor();
}

// The disabled check comes first and so overrides every variant, including the fixed white of
// hudGlass.
DynamicColor tint(AppIconButtonVariant variant, bool hovered, bool enabled) {
    if (!enabled)
        return colors::contentDisabled();
    switch (variant) {
    case AppIconButtonVariant::secondary:
        return colors::contentStrong();
    case AppIconButtonVariant::primary:
        return colors::contentOnAccentStrong();
    case AppIconButtonVariant::hudGlass:
        // A fixed white instead of a token, so it does not follow light and dark: 80% opaque at
        // rest, full on hover.
        return QColor::fromRgbF(1, 1, 1, hovered ? 1.0f : 0.8f);
    case AppIconButtonVariant::ghost:
    case AppIconButtonVariant::filled:
    case AppIconButtonVariant::glass:
        break;
    }
    // Shared by ghost, filled and glass, which brighten or darken their icon on hover by switching
    // tokens.
    return hovered ? colors::contentStrong() : colors::contentSubtle();
}

} // namespace

// Each pair is the side, then the icon size. The margin around the icon is half the difference:
// xsmall leaves (16 - 14) / 2 = 1 pixel, large (40 - 18) / 2 = 11. Medium takes the return after
// the switch.
AppIconButtonMetrics appIconButtonMetrics(AppIconButtonSize size) {
    switch (size) {
    case AppIconButtonSize::xsmall:
        return {16, 14};
    case AppIconButtonSize::small:
        return {24, 14};
    case AppIconButtonSize::medium:
        break;
    case AppIconButtonSize::large:
        return {40, 18};
    }
    return {32, 16};
}

AppIconButton::AppIconButton(const QString &symbolName, const QString &pdfIconName,
                             AppIconButtonVariant variant, AppIconButtonSize size, QWidget *parent)
    : PaintedButton(ClickOn::press, HoverRule::enabledOnly, parent)
    , m_variant(variant)
    , m_size(size)
    , m_symbolName(symbolName)
    , m_pdfIconName(pdfIconName) {
    // m_size is already set; the call is needed because it also fixes the widget's width and
    // height.
    setSize(size);
}

void AppIconButton::setVariant(AppIconButtonVariant variant) {
    m_variant = variant;
    update();
}

void AppIconButton::setSize(AppIconButtonSize size) {
    m_size = size;
    const int side = appIconButtonMetrics(size).side;
    // Equal width and height keep the shape a circle, since the corner radius is half the side. A
    // layout cannot stretch it.
    setFixedSize(side, side);
    update();
}

void AppIconButton::setSymbolName(const QString &symbolName) {
    m_symbolName = symbolName;
    update();
}

void AppIconButton::setPdfIconName(const QString &baseName) {
    m_pdfIconName = baseName;
    update();
}

void AppIconButton::setActive(bool active) {
    m_active = active;
    update();
}

void AppIconButton::setDisableHoverIconChange(bool disable) {
    m_disableHoverIconChange = disable;
}

void AppIconButton::setIconTransform(const AppIconButtonIconTransform &transform) {
    m_iconTransform = transform;
    update();
}

// Active beats hover, and it is not tied to being enabled: a disabled active button still asks for
// the active icon. Primary stays at the default state because paintEvent() drops the icon's state
// colour for it anyway.
QString AppIconButton::pdfIconResourceName() const {
    if (m_pdfIconName.isEmpty())
        return {};
    IconState state = IconState::defaultState;
    if (m_variant != AppIconButtonVariant::primary && !m_disableHoverIconChange) {
        if (m_active)
            state = IconState::active;
        else if (looksHovered())
            state = IconState::hover;
    }
    return stateIconName(painting::currentIconTheme(), m_pdfIconName, state);
}

QSize AppIconButton::sizeHint() const {
    const int side = appIconButtonMetrics(m_size).side;
    return {side, side};
}

// isEnabled() also turns false when a parent is disabled, and Qt sends this event then too, so the
// attribute follows both cases.
void AppIconButton::changeEvent(QEvent *event) {
    PaintedButton::changeEvent(event);
    // A disabled button lets clicks fall through to the view behind it.
    if (event->type() == QEvent::EnabledChange)
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
}

// Matches the radius of the fill, so the ring is concentric with the circle: 16 for the medium
// side of 32.
double AppIconButton::focusRingRadius() const { return appIconButtonMetrics(m_size).side / 2.0; }

void AppIconButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const AppIconButtonMetrics metrics = appIconButtonMetrics(m_size);
    const bool hovered = looksHovered();
    painting::fillRounded(painter, rect(), metrics.side / 2.0, background(m_variant, hovered, isEnabled()).resolve());

    const IconLibrary &icons = IconLibrary::shared();
    std::optional<Icon> icon;
    // A base name that does not resolve leaves the icon empty, which lets the template icon below
    // take its place.
    if (!m_pdfIconName.isEmpty())
        icon = icons.stateIcon(pdfIconResourceName());
    if (!icon && !m_symbolName.isEmpty())
        icon = icons.templateIcon(m_symbolName);
    // The fill is already painted, so a button without a usable icon still shows its background.
    if (!icon)
        return;
    // The state colours are made for quiet fills; on the primary fill the icon takes the tint.
    if (m_variant == AppIconButtonVariant::primary)
        icon->color.reset();
    // Centring uses the scaled side, so the icon shrinks about its middle: in a medium button,
    // scale 1 gives 16 pixels starting at 8, and scale 0.5 gives 8 pixels starting at 12, both
    // centred on 16.
    const double side = metrics.iconSize * m_iconTransform.scale;
    const QRectF box((width() - side) / 2, (height() - side) / 2 + m_iconTransform.offsetY, side, side);
    // Set only after the fill is drawn, so fading touches the icon alone.
    painter.setOpacity(m_iconTransform.opacity);
    icons.paint(painter, box, *icon, tint(m_variant, hovered, isEnabled()).resolve());
}

} // namespace tarvel
