/*
 * Paints a button with an icon, a title or both, and lets the title fade without changing the size
 * the button asks for. Setters that change the content go through contentChanged(), which renews
 * font, size limits and geometry, while those that change only the look just repaint. paintEvent()
 * lays out icon and title anew on each pass from contentInset(), contentSpacing() and the title's
 * visibility, so a running fade moves them together. The count badge is a separate object that
 * follows the button through event().
 */
#include "design/appbutton.h"

#include "design/controlpainting.h"
#include "design/countbadge.h"
#include "design/fonts.h"
#include "design/iconlibrary.h"
#include "design/tokencolors.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tarvel {

namespace {

constexpr double stackSpacing = 6;
constexpr double glowOpacity = 0.35;
constexpr double glowRadius = 2.2;

QFont titleFont(AppButtonSize size) {
    const AppButtonMetrics metrics = appButtonMetrics(size);
    return fonts::token(QString::fromLatin1(metrics.fontSizeToken), metrics.fontSizeFallback);
}

DynamicColor background(AppButtonVariant variant, bool hovered, bool enabled) {
    // Only the primary fill has a disabled colour; the other variants show being disabled through
    // their label.
    if (!enabled && variant == AppButtonVariant::primary)
        return colors::actionsDisabled();
    switch (variant) {
    case AppButtonVariant::primary:
        return hovered ? colors::actionsPrimaryHover() : colors::actionsPrimaryDefault();
    case AppButtonVariant::secondary:
        return hovered ? colors::actionsSecondaryHover() : colors::actionsSecondaryDefault();
    case AppButtonVariant::ghost:
        break;
    }
    return hovered ? colors::actionsSecondaryHover() : DynamicColor();
}

DynamicColor labelColor(AppButtonVariant variant, bool hovered, bool enabled) {
    if (!enabled)
        return colors::contentDisabled();
    if (variant == AppButtonVariant::primary)
        return colors::contentOnAccentStrong();
    return hovered ? colors::contentStrong() : colors::contentSubtle();
}

} // namespace

AppButtonMetrics appButtonMetrics(AppButtonSize size) {
    switch (size) {
    case AppButtonSize::small:
        return {28, 8, 10, 14, "font-size.xs", 12};
    case AppButtonSize::medium:
        // Medium leaves the switch, so its row below also answers for a value outside the enum.
        break;
    case AppButtonSize::large:
        return {40, 12, 16, 18, "font-size.m", 14};
    }
    return {32, 10, 12, 16, "font-size.s", 13};
}

AppButton::AppButton(const QString &title, const QString &iconName, AppButtonVariant variant,
                     AppButtonSize size, AppButtonIconPosition iconPosition, QWidget *parent)
    : PaintedButton(ClickOn::press, HoverRule::enabledOnly, parent)
    , m_variant(variant)
    , m_size(size)
    , m_iconPosition(iconPosition)
    , m_title(title)
    , m_iconName(iconName) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFont(titleFont(size));
    contentChanged();
}

AppButton::~AppButton() {
    delete m_badge;
}

void AppButton::setVariant(AppButtonVariant variant) {
    m_variant = variant;
    update();
}

void AppButton::setTitle(const QString &title) {
    m_title = title;
    contentChanged();
}

void AppButton::setIconName(const QString &iconName) {
    m_iconName = iconName;
    contentChanged();
}

void AppButton::setPdfIconName(const QString &baseName) {
    m_pdfIconName = baseName;
    contentChanged();
}

void AppButton::setActive(bool active) {
    m_active = active;
    update();
}

void AppButton::setIconPosition(AppButtonIconPosition position) {
    m_iconPosition = position;
    contentChanged();
}

void AppButton::setIconSizeOverride(std::optional<double> iconSize) {
    m_iconSizeOverride = iconSize;
    contentChanged();
}

void AppButton::setForceHoverState(bool force) {
    m_forceHover = force;
    update();
}

void AppButton::setTitleVisibility(double visibility, bool animated) {
    const double target = std::clamp(visibility, 0.0, 1.0);
    if (!animated) {
        // A fade still running would overwrite the value set here on its next tick.
        if (m_fade)
            m_fade->stop();
        m_titleVisibility = target;
        update();
        return;
    }
    if (!m_fade) {
        m_fade = new QVariantAnimation(this);
        m_fade->setDuration(200);
        m_fade->setEasingCurve(QEasingCurve::InOutQuad);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_titleVisibility = value.toDouble();
            update();
        });
    }
    m_fade->stop();
    // Starts from the visibility shown now, so a fade reversed halfway does not jump.
    m_fade->setStartValue(m_titleVisibility);
    m_fade->setEndValue(target);
    m_fade->start();
}

void AppButton::setBadgeCount(int count) {
    m_badgeCount = count;
    // The badge is made only when there is something to count and a parent widget. The count is
    // stored either way: 3 set on a button without a parent shows once event() sees the parent
    // change. A badge that exists is also given 0 and is not deleted for it.
    if (!m_badge && count >= 1 && parentWidget())
        m_badge = new CountBadge(*this);
    if (m_badge)
        m_badge->setCount(count);
}

void AppButton::placeBadge() {
    if (m_badge)
        m_badge->follow();
}

double AppButton::iconSize() const {
    return m_iconSizeOverride.value_or(appButtonMetrics(m_size).iconSize);
}

double AppButton::contentInset() const {
    const AppButtonMetrics metrics = appButtonMetrics(m_size);
    if (!hasIcon())
        return metrics.padding;
    // Moves the inset from the one that centres the icon in a square to the full padding as the
    // title appears. With height 32, a 16 px icon and padding 12 it is 8 for a hidden title, 10 at
    // half and 12 when fully shown. An icon taller than the button gives 0, not a negative inset.
    const double centred = std::max(0.0, (metrics.height - iconSize()) / 2);
    return centred + visibleTitleFraction() * (metrics.padding - centred);
}

double AppButton::contentSpacing() const {
    return stackSpacing * visibleTitleFraction();
}

QString AppButton::pdfIconResourceName() const {
    if (m_pdfIconName.isEmpty())
        return {};
    // The forced hover look asks for the hover icon even while disabled.
    const IconState state = m_active                        ? IconState::active
                            : (isHovered() || m_forceHover) ? IconState::hover
                                                            : IconState::defaultState;
    return stateIconName(painting::currentIconTheme(), m_pdfIconName, state);
}

QSize AppButton::sizeHint() const {
    const AppButtonMetrics metrics = appButtonMetrics(m_size);
    if (hasIcon() && !showsTitle())
        return {metrics.height, metrics.height};
    // Uses the full padding and spacing where paintEvent() uses values that shrink with the title;
    // otherwise a layout would shift during a fade.
    double width = 2 * (hasIcon() ? metrics.padding : contentInset());
    if (hasIcon())
        width += iconSize() + stackSpacing;
    width += QFontMetricsF(font()).horizontalAdvance(m_title);
    return {int(std::ceil(width)), metrics.height};
}

QSize AppButton::minimumSizeHint() const {
    const int height = appButtonMetrics(m_size).height;
    // With an icon the button may shrink to a square that still holds it; a title alone may be
    // elided down to nothing.
    return {hasIcon() ? height : 0, height};
}

void AppButton::contentChanged() {
    setFont(titleFont(m_size));
    setFixedHeight(appButtonMetrics(m_size).height);
    if (hasIcon() && !showsTitle()) {
        setFixedWidth(appButtonMetrics(m_size).height); // an icon-only button is square
    } else {
        // setFixedWidth() sets both the minimum and the maximum, so both are released here;
        // otherwise a square button that gains a title would stay square.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    updateGeometry();
    update();
}

bool AppButton::event(QEvent *event) {
    // The base class goes first, so the badge is placed after the button has dealt with the event
    // itself.
    const bool handled = PaintedButton::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        // The badge is not part of the button's own painting, so it has to be told when the button
        // moves, resizes, shows, hides or changes its stacking order.
        placeBadge();
        break;
    case QEvent::ParentChange:
        delete m_badge;
        setBadgeCount(m_badgeCount);
        break;
    default:
        break;
    }
    return handled;
}

double AppButton::focusRingRadius() const { return appButtonMetrics(m_size).cornerRadius; }

void AppButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppButtonMetrics metrics = appButtonMetrics(m_size);
    const bool hovered = looksHovered();
    painting::fillRounded(painter, rect(), metrics.cornerRadius, background(m_variant, hovered, isEnabled()).resolve());

    const QColor label = labelColor(m_variant, hovered, isEnabled()).resolve();
    const double inset = contentInset();
    const double side = iconSize();
    const double titleWidth = showsTitle() ? QFontMetricsF(font()).horizontalAdvance(m_title) : 0;
    // The width the content would like. An icon of 16, a spacing of 6 and a title of 50 make 72:
    // with an inset of 12, a 120 px button starts them at 24, while an 80 px button starts at 12
    // and leaves the title 34 px, to be elided.
    const double natural = (hasIcon() ? side : 0) + (hasIcon() && showsTitle() ? contentSpacing() : 0) +
                           titleWidth * visibleTitleFraction();
    // Centred when there is room to spare, else laid from the leading inset (the title gives way).
    double x = std::max(inset, (width() - natural) / 2);
    const double centreY = height() / 2.0;

    QRectF iconBox;
    QRectF titleBox;
    // A trailing icon is pinned to the right inset and the title starts at the left one, so x is
    // not used. Without a title the other branch places the icon, whichever position is set.
    if (m_iconPosition == AppButtonIconPosition::trailing && showsTitle()) {
        titleBox =
            QRectF(inset, 0, width() - 2 * inset - (hasIcon() ? side + contentSpacing() : 0), height());
        if (hasIcon())
            iconBox = QRectF(width() - inset - side, centreY - side / 2, side, side);
    } else {
        if (hasIcon()) {
            iconBox = QRectF(x, centreY - side / 2, side, side);
            x += side + contentSpacing();
        }
        titleBox = QRectF(x, 0, std::max(0.0, width() - inset - x), height());
    }

    if (hasIcon()) {
        const IconLibrary &icons = IconLibrary::shared();
        std::optional<Icon> icon;
        // The icon for the current state comes first; the plain template icon stands in when no
        // such name is set or the lookup finds nothing. If both fail nothing is painted, though
        // the space stays reserved.
        if (!m_pdfIconName.isEmpty())
            icon = icons.stateIcon(pdfIconResourceName());
        if (!icon && !m_iconName.isEmpty())
            icon = icons.templateIcon(m_iconName);
        // The state colours are made for quiet fills; on the primary fill the icon takes the title's.
        if (icon && m_variant == AppButtonVariant::primary)
            icon->color.reset();
        if (icon)
            icons.paint(painter, iconBox, *icon, label);
    }

    if (showsTitle() && m_titleVisibility > 0) {
        painter.setFont(font());
        // 0 for a fully shown title, which is drawn without a glow; a fully hidden one never gets
        // here.
        const double fade = 1 - m_titleVisibility;
        if (fade > 0) {
            // A soft glow in the title's colour that grows as the title fades out.
            QColor glow = label;
            // The glow's strength peaks halfway: at visibility 0.5 it is 0.5 * 0.5 * 0.35 = 0.0875
            // of the label's alpha, and it falls to 0 at both ends, so it neither pops in nor
            // lingers. Its radius, 1.1 at that point, keeps growing as the title goes.
            glow.setAlphaF(float(label.alphaF() * m_titleVisibility * fade * glowOpacity));
            painting::haloText(painter, titleBox, m_title, glow, fade * glowRadius);
        }
        QColor text = label;
        text.setAlphaF(float(label.alphaF() * m_titleVisibility));
        painting::elidedText(painter, titleBox, m_title, text);
    }
}

} // namespace tarvel
