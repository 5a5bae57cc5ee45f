// The hint and progress block of the thumbnail quality sheet.

#include "screens/modals/regenerationstatusview.h"

#include "design/controlpainting.h"
#include "design/fonts.h"
#include "design/iconlibrary.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tarvel {

namespace {

// Paints a one-line strip that shows a hint with an icon, or, during a regeneration, a spinner, a
// count and a progress bar along the bottom edge. setRegenerating switches between the two and
// runs the animation only while needed, and setProgress stores the counts. Both just schedule a
// repaint; paintEvent works everything out from the current state.
constexpr int padding = 12;
constexpr int statusSpacing = 8;
constexpr int iconSize = 14;
constexpr int barHeight = 3;
constexpr qreal statusCornerRadius = 8;
constexpr int spinPeriodMs = 900;


} // namespace

RegenerationStatusView::RegenerationStatusView(QWidget *parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spin.setStartValue(0.0);
    m_spin.setEndValue(360.0);
    m_spin.setDuration(spinPeriodMs);
    // Loops until stopped; 360 degrees looks the same as 0, so the restart does not show.
    m_spin.setLoopCount(-1);
    // The new value is dropped here: paintEvent reads the angle from the animation itself.
    connect(&m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void RegenerationStatusView::setRegenerating(bool regenerating) {
    if (m_regenerating == regenerating)
        return;
    m_regenerating = regenerating;
    if (regenerating)
        m_spin.start();
    else
        m_spin.stop();
    update();
}

void RegenerationStatusView::setProgress(qint64 completed, qint64 total) {
    m_completed = completed;
    m_total = total;
    update();
}

QString RegenerationStatusView::message() const {
    return m_regenerating ? tr("Regenerating") : tr("Changing quality requires regenerating thumbnails");
}

QString RegenerationStatusView::countText() const {
    return tr("%1 / %2").arg(m_completed).arg(m_total);
}

qreal RegenerationStatusView::barFraction() const {
    // Avoids dividing by zero before a total is known. Otherwise 30 of 120 gives 0.25, and 130 of
    // 120 is held at 1.
    if (m_total < 1)
        return 0;
    return std::clamp(qreal(m_completed) / qreal(m_total), 0.0, 1.0);
}

QSize RegenerationStatusView::sizeHint() const {
    return {400, QFontMetrics(fonts::system(12)).height() + 2 * padding};
}

void RegenerationStatusView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::WindowText);
    QColor fill = primary;
    fill.setAlphaF(0.08);

    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), statusCornerRadius, statusCornerRadius);
    // The clip also rounds the ends of the progress bar, which is drawn last along the bottom
    // edge.
    painter.setClipPath(shape);
    painter.fillRect(rect(), fill);

    const QRect icon(padding, (height() - iconSize) / 2, iconSize, iconSize);
    if (m_regenerating) {
        // An open ring turning once per period: the indeterminate spinner.
        QPen pen(primary, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise, so the minus sign
        // turns the ring clockwise: 90 degrees becomes -1440. The span of 270 degrees leaves a
        // quarter open.
        const int startAngle = -int(m_spin.currentValue().toDouble() * 16);
        painter.drawArc(QRectF(icon).adjusted(1, 1, -1, -1), startAngle, 270 * 16);
    } else {
        const IconLibrary &icons = IconLibrary::shared();
        if (const auto info = icons.templateIcon(QStringLiteral("info.circle")))
            icons.paint(painter, icon, *info, primary);
    }

    const QFont font = fonts::system(12);
    painter.setFont(font);
    painter.setPen(primary);
    int right = width() - padding;
    if (m_regenerating) {
        // Digits of one width, so the count does not jitter as it climbs.
        const QString count = countText();
        const double countWidth = painting::tabularText(painter, {}, count, true);
        const QFontMetrics metrics(font);
        // Centres the line, then goes down to its baseline: height 39, line height 15 and ascent
        // 12 give 12 + 12 = 24.
        const double baseline = (height() - metrics.height()) / 2.0 + metrics.ascent();
        painting::tabularText(painter, QPointF(right - countWidth, baseline), count);
        right -= int(countWidth) + statusSpacing;
    }
    // QRect::right() is the last pixel inside, hence the + 1: 25 + 1 + 8 puts the text at 34.
    const int textLeft = icon.right() + 1 + statusSpacing;
    painter.drawText(QRect(textLeft, 0, right - textLeft, height()), Qt::AlignLeft | Qt::AlignVCenter, message());

    if (m_regenerating)
        painter.fillRect(QRectF(0, height() - barHeight, width() * barFraction(), barHeight),
                         palette().color(QPalette::Highlight));
}

} // namespace tarvel
