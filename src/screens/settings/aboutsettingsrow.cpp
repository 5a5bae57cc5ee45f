/*
 * Paints a settings row by hand: title, subtitle and, for a row that has one, a copy icon that
 * blends into a check. One animated value from 0 to 1 drives the blend. setCopied moves its
 * target, each change of the value asks for a repaint, and paintEvent derives opacity, scale and
 * offset of both icons from it.
 */
#include "screens/settings/aboutsettingsrow.h"

#include "design/appearance.h"
#include "design/fonts.h"
#include "design/iconlibrary.h"
#include "design/keyboardfocusring.h"
#include "design/tokencolors.h"

#include <QPainter>

namespace tarvel {

namespace {

constexpr int iconSpacing = 6;
constexpr int aboutRowHeight = 20;

QFont titleFont() {
    return fonts::system(12);
}
QFont subtitleFont() {
    return fonts::token(QStringLiteral("font-size.xs"), 12);
}

// Read at each paint rather than stored, so a change of appearance shows at the next repaint.
IconTheme currentTheme() {
    return Appearance::shared().isDark() ? IconTheme::dark : IconTheme::light;
}

// Draws a state-aware icon at `opacity`, scaled about its centre and shifted down by `offset`.
void paintIcon(QPainter &painter, const QString &name, const QRectF &box, double opacity, double scale, double offset) {
    const std::optional<Icon> icon = IconLibrary::shared().stateIcon(name);
    if (!icon || opacity <= 0)
        return;
    // Without the save and restore, the opacity set here would carry over to the second icon and
    // the subtitle.
    painter.save();
    painter.setOpacity(opacity);
    const QPointF centre = box.center() + QPointF(0, offset);
    const QRectF scaled(centre.x() - box.width() * scale / 2, centre.y() - box.height() * scale / 2,
                        box.width() * scale, box.height() * scale);
    IconLibrary::shared().paint(painter, scaled, *icon, colors::contentStrong().resolve());
    painter.restore();
}

} // namespace

AboutSettingsRow::AboutSettingsRow(const QString &title, const QString &subtitle, bool hasCopyIcon, QWidget *parent)
    : PaintedButton(ClickOn::release, HoverRule::followsPointer, parent)
    , m_title(title)
    , m_subtitle(subtitle)
    , m_hasCopyIcon(hasCopyIcon) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_copyTransition.setDuration(copyAnimationMs);
    m_copyTransition.setEasingCurve(QEasingCurve::InOutQuad);
    // Equal ends hold the value at 0, the plain copy icon, until setCopied first sets a target.
    m_copyTransition.setStartValue(0.0);
    m_copyTransition.setEndValue(0.0);
    connect(&m_copyTransition, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void AboutSettingsRow::setCopied(bool copied) {
    if (copied == m_copied)
        return;
    m_copied = copied;
    // Read before the ends change, because they determine the current value. A reversal midway
    // thus goes on from where the icon stands: reset at 0.4, it runs from 0.4 to 0 without a jump.
    const double from = m_copyTransition.currentValue().toDouble();
    m_copyTransition.stop();
    m_copyTransition.setStartValue(from);
    m_copyTransition.setEndValue(copied ? 1.0 : 0.0);
    m_copyTransition.start();
    // The underline depends on the flag too, so the row repaints at once.
    update();
}

QStringList AboutSettingsRow::copyIconNames() const {
    const IconTheme theme = currentTheme();
    // The order matters: paintEvent takes the first name as the icon that fades out and the second
    // as the one that fades in.
    return {stateIconName(theme, QStringLiteral("copy"), IconState::defaultState),
            stateIconName(theme, QStringLiteral("success"), IconState::defaultState)};
}

QSize AboutSettingsRow::sizeHint() const {
    // Room on every side for the keyboard focus ring, which would otherwise lie over the texts.
    return {300, aboutRowHeight + 2 * KeyboardFocusRing::room};
}

void AboutSettingsRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colors::contentStrong().resolve());
    painter.setFont(titleFont());
    const QRect content = rect().adjusted(textInset, 0, -textInset, 0);
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, m_title);

    // QRect::right() is left + width - 1, so the 1 gives the true edge: a rectangle from 10, 100
    // wide, yields 109 and then 110.
    double right = content.right() + 1;
    if (m_hasCopyIcon) {
        const QRectF box(right - copyIconSize, (height() - copyIconSize) / 2.0, copyIconSize, copyIconSize);
        const double t = m_copyTransition.currentValue().toDouble();
        const QStringList names = copyIconNames();
        // At t = 0.5 both icons are half opaque at scale 0.85, the copy icon 2 pixels above centre
        // and the check 2 below.
        paintIcon(painter, names.at(0), box, 1 - t, 1.0 - 0.3 * t, -4 * t);
        paintIcon(painter, names.at(1), box, t, 0.7 + 0.3 * t, 4 * (1 - t));
        // The icon takes 14 + 6 = 20 pixels from the subtitle's right end, whichever of the two
        // images is showing.
        right -= copyIconSize + iconSpacing;
    }
    QFont font = subtitleFont();
    font.setUnderline(isSubtitleUnderlined());
    painter.setFont(font);
    painter.setPen(colors::contentStrong().resolve());
    painter.drawText(QRectF(content.left(), 0, right - content.left(), height()), Qt::AlignRight | Qt::AlignVCenter,
                     m_subtitle);
}

} // namespace tarvel
