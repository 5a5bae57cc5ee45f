// A collection row of the sidebar.

#include "browser/sidebar/sidebarrowcell.h"

#include "browser/sidebar/sidebaritemrules.h"
#include "design/controlpainting.h"
#include "design/fonts.h"
#include "design/iconlibrary.h"
#include "design/tokencolors.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tarvel {

namespace {

// Key frames spread evenly over an animation's progress, read with linear steps between them.
double keyFrame(std::initializer_list<double> values, double progress) {
    // Needs at least two values, since it reads a pair of neighbours. For 1.0, 1.15, 0.95, 1.05,
    // 1.0 at progress 0.375 the position is 1.5, halfway from 1.15 to 0.95, which gives 1.05.
    const std::vector<double> frames(values);
    const double position = std::clamp(progress, 0.0, 1.0) * double(frames.size() - 1);
    // At progress 1 the position is the last frame, which has no successor. Holding the index at
    // the last pair makes the fraction 1 and returns exactly the last value.
    const auto index = std::min<size_t>(size_t(position), frames.size() - 2);
    const double fraction = position - double(index);
    return frames[index] + (frames[index + 1] - frames[index]) * fraction;
}

} // namespace

SidebarRowCell::SidebarRowCell(QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    // Both animations carry only a progress from 0 to 1; paintEvent turns it into movement through
    // keyFrame, so a new value just asks for a repaint.
    for (QVariantAnimation *animation : {&m_pulse, &m_wiggle}) {
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    m_pulse.setDuration(350);
    m_wiggle.setDuration(400);
}

void SidebarRowCell::configure(const SidebarItem &item, const QString &title, std::optional<int> count,
                               std::optional<DynamicColor> tagColor) {
    // Selection, drop highlight and ring are left as they are; the outline sets the selection
    // again after it has configured the rows.
    m_item = item;
    m_title = title;
    m_count = count;
    m_tagColor = std::move(tagColor);
    update();
}

void SidebarRowCell::setExplicitlySelected(bool selected) {
    // The outline calls this on all its cells at each selection change; only those whose state
    // differs repaint.
    if (selected == m_explicitlySelected)
        return;
    m_explicitlySelected = selected;
    update();
}

void SidebarRowCell::setDropTargetHighlight(bool on) {
    if (on == m_dropTarget)
        return;
    m_dropTarget = on;
    update();
}

void SidebarRowCell::setShowsFocusRing(bool shown) {
    if (shown == m_showsFocusRing)
        return;
    m_showsFocusRing = shown;
    update();
}

void SidebarRowCell::playDropScale() {
    // Starting an animation that is already running does nothing, so it is stopped first and a
    // second drop plays from the beginning.
    m_pulse.stop();
    m_pulse.start();
}

void SidebarRowCell::playDropWiggle() {
    m_wiggle.stop();
    m_wiggle.start();
}

QRect SidebarRowCell::countRect() const {
    // A column of fixed width that ends at the trailing inset, centred in height: in a row 28 high
    // it starts at y 7.
    return QRect(width() - trailingInset - countWidth, (height() - 14) / 2, countWidth, 14);
}

QRect SidebarRowCell::titleRect() const {
    // With a count, the title ends 4 pixels before its column. A count of zero is still a count
    // and takes the space.
    const int right = m_count ? countRect().x() - 4 : width() - trailingInset;
    // Sits one pixel above the middle: in a row 28 high it starts at y 4, not 5. In a very narrow
    // row the width stops at 0 instead of turning negative.
    return QRect(titleX, (height() - 18) / 2 - 1, std::max(0, right - titleX), 18);
}

QString SidebarRowCell::iconName() const {
    // A tag keeps the same dot whether selected or not; only its colour changes.
    if (m_item.kind == SidebarItem::Kind::tag)
        return QStringLiteral("circle.fill");
    return showsSelectedLook() ? SidebarItemRules::activeIconName(m_item) : SidebarItemRules::iconName(m_item);
}

void SidebarRowCell::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void SidebarRowCell::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void SidebarRowCell::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel is left free above and below, so the fills of two stacked rows stay one pixel
    // apart.
    const QRectF background = QRectF(rect()).adjusted(0, 0.5, 0, -0.5);

    const bool selectedLook = showsSelectedLook();
    QColor titleColor = colors::contentStrong().resolve();
    QColor countColor = colors::contentSubtle().resolve();
    QColor iconTint = m_tagColor ? m_tagColor->resolve() : titleColor;
    // The selected look wins over hover and drop highlight, and its text colour replaces a tag's
    // own colour too.
    if (selectedLook) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors::actionsPrimaryDefault().resolve());
        painter.drawRoundedRect(background, cornerRadius, cornerRadius);
        titleColor = countColor = iconTint = colors::contentOnAccentStrong().resolve();
    } else if (m_dropTarget || m_hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors::actionsSecondaryHover().resolve());
        painter.drawRoundedRect(background, cornerRadius, cornerRadius);
    }

    // The icon, with the drop animations applied around its centre.
    const bool isTag = m_item.kind == SidebarItem::Kind::tag;
    const double side = isTag ? 8 : iconSize;
    // The smaller tag dot shares its centre with a full-size icon, so both line up in one column.
    const QPointF centre(iconX + iconSize / 2.0, height() / 2.0);
    double scale = 1;
    double shift = 0;
    double turn = 0;
    // Read only while running; otherwise the neutral values above apply and the icon rests in its
    // place.
    if (m_pulse.state() == QAbstractAnimation::Running)
        scale = keyFrame({1.0, 1.15, 0.95, 1.05, 1.0}, m_pulse.currentValue().toDouble());
    if (m_wiggle.state() == QAbstractAnimation::Running) {
        const double progress = m_wiggle.currentValue().toDouble();
        shift = keyFrame({0, -3, 3, -2, 2, 0}, progress);
        turn = keyFrame({0, -0.08, 0.08, -0.05, 0.05, 0}, progress);
        // Multiplied and not assigned, so a pulse running at the same time keeps its effect.
        scale *= keyFrame({1.0, 1.08, 0.98, 1.04, 1.0}, progress);
    }
    if (const std::optional<Icon> icon = IconLibrary::shared().templateIcon(iconName())) {
        painter.save();
        // The origin moves to the icon's centre first, so that turning and scaling happen around
        // it; the icon is then drawn centred on the origin.
        painter.translate(centre + QPointF(shift, 0));
        // The frames are in radians and QPainter wants degrees: 0.08 becomes about 4.6.
        painter.rotate(turn * 180.0 / M_PI);
        painter.scale(scale, scale);
        IconLibrary::shared().paint(painter, QRectF(-side / 2, -side / 2, side, side), *icon, iconTint);
        painter.restore();
    }

    painter.setFont(fonts::token(QStringLiteral("font-size.s"), 13));
    painter.setPen(titleColor);
    const QRect titleBox = titleRect();
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_title, Qt::ElideRight, titleBox.width()));
    if (m_count) {
        painter.setFont(fonts::token(QStringLiteral("font-size.xs"), 12));
        painter.setPen(countColor);
        // Digits of one width, right-aligned: a count that changes does not shift about.
        const QString count = QString::number(*m_count);
        const QRectF box = countRect();
        const QFontMetricsF metrics(painter.font());
        const double width = painting::tabularText(painter, {}, count, true);
        // Puts the middle of the text's height on the middle of the box: with ascent 11, descent 3
        // and a centre at 14 the baseline is 18, and the text reaches from 7 to 21.
        const double baseline = box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
        painting::tabularText(painter, QPointF(box.right() - width, baseline), count);
    }
    // Drawn last, so that the row's fill does not cover it.
    if (m_showsFocusRing)
        painting::focusRing(painter, background, cornerRadius);
}

} // namespace tarvel
