// One row of the thumbnail quality list.

#include "screens/modals/thumbnailqualityrow.h"

#include "design/appearance.h"
#include "design/fonts.h"
#include "design/iconlibrary.h"
#include "design/keyboardfocusring.h"
#include "design/systemcolors.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace tarvel {

namespace {

// Paints one selectable quality row by hand and leaves the choice itself to the owner. The owner
// pushes state in through setSelected() and setCurrent(), which repaint on a real change, and
// hears back through the button's clicked(). Painting runs from both edges inwards: the mark fixes
// where the text starts, the optional badge fixes where it must end, and the focus ring goes on
// last.
constexpr int rowHeight = 48;
constexpr int qualityRowHorizontalPadding = 10;
constexpr int markSize = 20;
constexpr int qualityRowSpacing = 12;
constexpr qreal qualityRowCornerRadius = 8;
constexpr qreal qualityRowDisabledOpacity = 0.5;

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

} // namespace

ThumbnailQualityRow::ThumbnailQualityRow(ThumbnailQuality quality, QWidget *parent)
    : QAbstractButton(parent)
    , m_quality(quality)
    , m_focusRing(new KeyboardFocusRing(this)) {
    setFocusPolicy(Qt::NoFocus); // until chosen
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title(quality));
    // The row stretches to the width of its list, while its height stays at the 48 of sizeHint().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString ThumbnailQualityRow::title(ThumbnailQuality quality) {
    switch (quality) {
    case ThumbnailQuality::low:
        return QStringLiteral("Low (400px)");
    case ThumbnailQuality::medium:
        return QStringLiteral("Medium (800px)");
    case ThumbnailQuality::high:
        return QStringLiteral("High (1200px)");
    case ThumbnailQuality::ultra:
        return QStringLiteral("Ultra (1600px)");
    }
    // Reached for a value outside the four enumerators. With no default case, the compiler can
    // warn when a new quality lacks a text.
    return {};
}

QString ThumbnailQualityRow::description(ThumbnailQuality quality) {
    switch (quality) {
    case ThumbnailQuality::low:
        return QStringLiteral("Smaller files, may be blurry at large sizes");
    case ThumbnailQuality::medium:
        return QStringLiteral("Balanced quality and file size");
    case ThumbnailQuality::high:
        return QStringLiteral("Sharp on retina displays");
    case ThumbnailQuality::ultra:
        return QStringLiteral("Very sharp, larger files");
    }
    return {};
}

// The sheet calls this on each row at every refresh, so an unchanged value returns early and costs
// no repaint.
void ThumbnailQualityRow::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    // Keeps the chosen row as the group's one Tab stop. A changed policy does not move focus that
    // a row already holds, so the sheet moves it itself after an arrow key.
    setFocusPolicy(selected ? Qt::TabFocus : Qt::NoFocus);
    update();
}

void ThumbnailQualityRow::setCurrent(bool current) {
    if (m_current == current)
        return;
    m_current = current;
    update();
}

QSize ThumbnailQualityRow::sizeHint() const { return {400, rowHeight}; }

void ThumbnailQualityRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to everything drawn from here until it is reset before the focus ring.
    painter.setOpacity(isEnabled() ? 1.0 : qualityRowDisabledOpacity);
    const bool dark = Appearance::shared().isDark();
    const QColor blue = systemcolors::blue(dark);
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor secondary = withAlpha(primary, 0.55);

    // Inset by half a pixel so that the 1-pixel outline falls on whole pixels and is not cut off
    // at the row's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_selected) {
        QPainterPath shape;
        shape.addRoundedRect(box, qualityRowCornerRadius, qualityRowCornerRadius);
        painter.fillPath(shape, withAlpha(blue, 0.1));
        painter.setPen(QPen(withAlpha(blue, 0.3), 1));
        painter.drawPath(shape);
    }

    int x = qualityRowHorizontalPadding;
    const QRect mark(x, (height() - markSize) / 2, markSize, markSize);
    const IconLibrary &icons = IconLibrary::shared();
    // If the library has no such icon, the mark is left out and the text keeps its position.
    if (const auto icon = icons.templateIcon(m_selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle")))
        icons.paint(painter, mark, *icon, m_selected ? blue : secondary);
    // The text starts at 10 + 20 + 12 = 42.
    x += markSize + qualityRowSpacing;

    // Right limit for the text, pulled in below when there is a badge. In a row 400 wide it starts
    // at 390.
    int right = width() - qualityRowHorizontalPadding;
    if (m_current) {
        const QFont badgeFont = fonts::system(11, QFont::Medium);
        const QString badge = QCoreApplication::translate("ThumbnailQualityRow", "Current");
        // Adds 6 pixels on either side of the word; the height below gets 2 above and 2 below.
        const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(badge) + 12;
        const int badgeHeight = QFontMetrics(badgeFont).height() + 4;
        const QRectF capsule(right - badgeWidth, (height() - badgeHeight) / 2.0, badgeWidth, badgeHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(systemcolors::green(dark));
        // A radius of half the height turns the ends into full half circles.
        painter.drawRoundedRect(capsule, badgeHeight / 2.0, badgeHeight / 2.0);
        painter.setFont(badgeFont);
        painter.setPen(Qt::white);
        painter.drawText(capsule, Qt::AlignCenter, badge);
        // Keeps the title and description clear of the badge: with a right limit of 390 and a
        // badge 60 wide, the text must end at 318.
        right -= badgeWidth + qualityRowSpacing;
    }

    const QFont titleFont = fonts::system(13, QFont::Medium);
    const QFont captionFont = fonts::system(11);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int captionHeight = QFontMetrics(captionFont).height();
    // Centres the two lines and the 2-pixel gap between them as one block. With line heights of 16
    // and 14, the title starts at (48 - 16 - 2 - 14) / 2 = 8 and the description at 26.
    const int top = (height() - titleHeight - 2 - captionHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(primary);
    painter.drawText(QRect(x, top, right - x, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title(m_quality));
    painter.setFont(captionFont);
    painter.setPen(secondary);
    painter.drawText(QRect(x, top + titleHeight + 2, right - x, captionHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     description(m_quality));
    // The focus ring is drawn at full strength, over everything else.
    painter.setOpacity(1);
    m_focusRing->paint(painter, rect(), qualityRowCornerRadius);
}

void ThumbnailQualityRow::keyPressEvent(QKeyEvent *event) {
    // Qt's buttons move the focus with the arrow keys; here they move the choice, which the sheet owns.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // An ignored key event passes on to the parent widget and so climbs to the sheet, whose
        // keyPressEvent() moves the choice on Up and Down. Calling the base class here would let
        // the button use the key for focus instead.
        event->ignore();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

} // namespace tarvel
