// The small capsule label of the settings rows.

#include "screens/settings/tarvelbadge.h"

#include "design/design.h"
#include "design/iconlibrary.h"

#include <QPainter>
#include <QPainterPath>

namespace tarvel {

namespace {
constexpr int badgeHorizontalPadding = 8;
constexpr int badgeVerticalPadding = 3;
constexpr int tarvelBadgeIconSize = 8;
constexpr int iconToText = 3;

QFont badgeFont() { return fonts::system(11); }
} // namespace

TarvelBadge::TarvelBadge(const QString &text, TarvelBadgeVariant variant, const QString &icon, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_variant(variant)
    , m_icon(icon) {
    // The layout may neither stretch nor squeeze the badge, so paintEvent() gets the size that
    // sizeHint() worked out.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QSize TarvelBadge::sizeHint() const {
    const QFontMetrics metrics(badgeFont());
    // An icon takes 8 + 3 = 11 before the text. A text 30 wide then makes the badge 16 + 11 + 30 =
    // 57 wide, or 46 without an icon.
    const int iconWidth = m_icon.isEmpty() ? 0 : tarvelBadgeIconSize + iconToText;
    return {2 * badgeHorizontalPadding + iconWidth + metrics.horizontalAdvance(m_text),
            2 * badgeVerticalPadding + metrics.height()};
}

void TarvelBadge::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool success = m_variant == TarvelBadgeVariant::success;
    // Half a pixel in on each side, the outline of width 1 stays wholly inside the widget instead
    // of being cut at its edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    // A radius of half the height makes the ends round: a badge 20 high has a box of 19 and a
    // radius of 9.5.
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, (success ? colors::accentSurfaceDecorativeMuted() : colors::surfaceMuted()).resolve());
    if (success)
        painter.strokePath(capsule, QPen(colors::accentBorderDecorativeSubtle().resolve(), 1));

    const QColor foreground = (success ? colors::accentContentDecorativeStrong() : colors::contentSubtle()).resolve();
    int x = badgeHorizontalPadding;
    if (!m_icon.isEmpty()) {
        if (const std::optional<Icon> icon = IconLibrary::shared().templateIcon(m_icon))
            IconLibrary::shared().paint(
                painter, QRectF(x, (height() - tarvelBadgeIconSize) / 2.0, tarvelBadgeIconSize, tarvelBadgeIconSize), *icon,
                foreground);
        // Moves on even when the library has no such icon, so that the text stays where sizeHint()
        // made room for it.
        x += tarvelBadgeIconSize + iconToText;
    }
    painter.setFont(badgeFont());
    painter.setPen(foreground);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

} // namespace tarvel
