/*
 * Sizes and paints a button made of an optional icon and an optional title. One metrics table,
 * chosen by the size, feeds both sizeHint() and paintEvent(), so layout and drawing agree. Colours
 * are picked from the variant, the hover look and the enabled state at each paint, and the title's
 * width is measured once and kept until the title or the font changes. Clicks, hover and the focus
 * ring come from PaintedButton.
 */
#include "design/tarvelbutton.h"

#include "design/controlpainting.h"
#include "design/fonts.h"
#include "design/iconlibrary.h"
#include "design/tokencolors.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tarvel {

namespace {

constexpr double iconTitleGap = 6;

// Disabled, every variant reads alike: the disabled content colour, on the quiet fill for a filled one.
DynamicColor labelColor(TarvelButtonVariant variant, bool hovered, bool enabled) {
    if (!enabled)
        return colors::contentDisabled();
    switch (variant) {
    case TarvelButtonVariant::primary:
        return colors::contentOnAccentStrong();
    case TarvelButtonVariant::secondary:
        return colors::contentStrong();
    case TarvelButtonVariant::ghost:
        return hovered ? colors::contentStrong() : colors::contentSubtle();
    case TarvelButtonVariant::danger:
        break;
    }
    // Danger breaks out of the switch to reach this return, so every path through the function
    // returns a value.
    return colors::contentOnDangerStrong();
}

DynamicColor fillColor(TarvelButtonVariant variant, bool hovered, bool enabled) {
    // Only these two give up their fill when disabled; secondary and ghost go on to their usual
    // one. A ghost that is not hovered gets a default-made DynamicColor.
    const bool filled = variant == TarvelButtonVariant::primary || variant == TarvelButtonVariant::danger;
    if (!enabled && filled)
        return colors::actionsDisabled();
    switch (variant) {
    case TarvelButtonVariant::primary:
        return hovered ? colors::actionsPrimaryHover() : colors::actionsPrimaryDefault();
    case TarvelButtonVariant::secondary:
        return hovered ? colors::actionsSecondaryHover() : colors::actionsSecondaryDefault();
    case TarvelButtonVariant::ghost:
        return hovered ? colors::actionsSecondaryHover() : DynamicColor();
    case TarvelButtonVariant::danger:
        break;
    }
    return hovered ? colors::actionsDangerHover() : colors::actionsDangerDefault();
}

} // namespace

// The rows are filled in by position, so their order must follow the fields of
// TarvelButtonMetrics. Medium is the row after the switch.
TarvelButtonMetrics tarvelButtonMetrics(TarvelButtonSize size) {
    switch (size) {
    case TarvelButtonSize::xsmall:
        return {22, 8, 6, 11, 12};
    case TarvelButtonSize::small:
        return {28, 10, 8, 12, 14};
    case TarvelButtonSize::medium:
        break;
    case TarvelButtonSize::large:
        return {40, 16, 12, 14, 18};
    }
    return {32, 12, 10, 13, 16};
}

TarvelButton::TarvelButton(const QString &title, const QString &icon, const QString &pdfIconName,
                           TarvelButtonVariant variant, TarvelButtonSize size, bool fillWidth,
                           QWidget *parent)
    : PaintedButton(ClickOn::release, HoverRule::clearedOnToggle, parent)
    , m_variant(variant)
    , m_size(size)
    , m_title(title)
    , m_icon(icon)
    , m_pdfIconName(pdfIconName)
    , m_fillWidth(fillWidth) {
    setFont(fonts::system(tarvelButtonMetrics(size).titleFontSize));
    setFixedHeight(tarvelButtonMetrics(size).height);
    setSizePolicy(fillWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TarvelButton::setTitle(const QString &title) {
    if (m_title == title)
        return;
    m_title = title;
    // Dropped before updateGeometry(), since the layout then asks sizeHint() again and must not
    // get the old title's width.
    m_titleWidth.reset();
    updateGeometry();
    update();
}

double TarvelButton::titleWidth() const {
    if (!m_titleWidth)
        m_titleWidth = m_title.isEmpty() ? 0 : QFontMetricsF(font()).horizontalAdvance(m_title);
    return *m_titleWidth;
}

void TarvelButton::changeEvent(QEvent *event) {
    // A width measured in the old font would give a wrong size hint and a title off centre.
    if (event->type() == QEvent::FontChange)
        m_titleWidth.reset();
    PaintedButton::changeEvent(event);
}

bool TarvelButton::isIconOnly() const {
    // Goes by the names given, not by whether an icon is found for them.
    return (!m_icon.isEmpty() || !m_pdfIconName.isEmpty()) && m_title.isEmpty();
}

QStringList TarvelButton::pdfIconCandidates() const {
    if (m_pdfIconName.isEmpty())
        return {};
    const IconTheme theme = painting::currentIconTheme();
    const QString defaultName = stateIconName(theme, m_pdfIconName, IconState::defaultState);
    if (!looksHovered())
        return {defaultName};
    // Ordered by preference: paintEvent() takes the first name that yields an icon, so an icon
    // without a hover drawing keeps its default one.
    return {stateIconName(theme, m_pdfIconName, IconState::hover), defaultName};
}

void TarvelButton::prepareIcon() const {
    const QString name = m_pdfIconName.isEmpty() ? m_icon : m_pdfIconName;
    // The size is asked for in device pixels: an icon of 16 on a screen scaled by 1.5 needs a mask
    // of 24.
    if (!name.isEmpty())
        IconLibrary::shared().prepareMask(
            name, int(std::lround(tarvelButtonMetrics(m_size).iconSize * devicePixelRatioF())));
}

QSize TarvelButton::sizeHint() const {
    const TarvelButtonMetrics metrics = tarvelButtonMetrics(m_size);
    const bool hasIcon = !m_icon.isEmpty() || !m_pdfIconName.isEmpty();
    // With padding 12, an icon of 16 and a title 50 wide, the sum is 24 + 16 + 6 + 50 = 96.
    double width = isIconOnly() ? 0 : 2.0 * metrics.padding;
    if (hasIcon)
        width += metrics.iconSize;
    if (!m_title.isEmpty())
        width += (hasIcon ? iconTitleGap : 0) + titleWidth();
    // An icon alone has no padding and is widened to the button's height, which makes it square.
    if (isIconOnly())
        width = std::max<double>(width, metrics.height);
    // Rounded up, as a fraction of a pixel lost here could leave the title too little room and
    // elide it.
    return {int(std::ceil(width)), metrics.height};
}

QSize TarvelButton::minimumSizeHint() const {
    // A button that fills its width may be squeezed below its content by the layout; painting then
    // shortens the title.
    return m_fillWidth ? QSize(0, tarvelButtonMetrics(m_size).height) : sizeHint();
}

double TarvelButton::focusRingRadius() const { return tarvelButtonMetrics(m_size).cornerRadius; }

void TarvelButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const TarvelButtonMetrics metrics = tarvelButtonMetrics(m_size);
    const bool hovered = looksHovered();
    painting::fillRounded(painter, rect(), metrics.cornerRadius, fillColor(m_variant, hovered, isEnabled()).resolve());

    const QColor label = labelColor(m_variant, hovered, isEnabled()).resolve();
    const IconLibrary &icons = IconLibrary::shared();
    std::optional<Icon> icon;
    for (const QString &name : pdfIconCandidates()) {
        if ((icon = icons.stateIcon(name)))
            break;
    }
    // The plain icon is the fallback when no state icon was found or none was named.
    if (!icon && !m_icon.isEmpty())
        icon = icons.templateIcon(m_icon);
    // The state colours are made for quiet fills; on a strong fill the icon takes the label's.
    if (icon && (m_variant == TarvelButtonVariant::primary || m_variant == TarvelButtonVariant::danger))
        icon->color.reset();

    // The content row, centred: the label never grows beyond the width it is given.
    const double side = metrics.iconSize;
    const double titleWidth = this->titleWidth();
    const double padding = isIconOnly() ? 0 : metrics.padding;
    // Capped at the space between the paddings. With a width of 80, padding 12, an icon of 16 and
    // a title of 60, the content wants 82 but gets 56, so the row starts at x = 12 rather than
    // left of the edge.
    const double content = std::min<double>(
        width() - 2 * padding, (icon ? side : 0) + (icon && titleWidth > 0 ? iconTitleGap : 0) + titleWidth);
    double x = (width() - content) / 2;
    if (icon) {
        icons.paint(painter, QRectF(x, (height() - side) / 2, side, side), *icon, label);
        x += side + iconTitleGap;
    }
    if (!m_title.isEmpty()) {
        painter.setFont(font());
        // The title gets what is left up to the right padding: in that example x is now 34,
        // leaving 80 - 12 - 34 = 34 of the 60 it wants. In a very narrow button the rest would be
        // negative, so it stops at 0.
        painting::elidedMeasuredText(painter, QRectF(x, 0, std::max(0.0, width() - padding - x), height()),
                                     m_title, titleWidth, label);
    }
}

} // namespace tarvel
