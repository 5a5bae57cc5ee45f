/*
 * Paints a translucent disc that darkens under the pointer, with a pause or play symbol chosen by
 * a single flag, which also sets the accessible name and the tooltip.
 */
#include "browser/inspector/previewplaybutton.h"

#include "design/iconlibrary.h"

#include <QPainter>

namespace tarvel {

namespace {

constexpr double playIconSide = 18;

} // namespace

PreviewPlayButton::PreviewPlayButton(QWidget *parent)
    : PaintedButton(ClickOn::release, HoverRule::enabledOnly, parent) {
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    // Called for its side effects: the flag is already false, but the accessible name and tooltip
    // still have to be set.
    setShowsPause(false);
}

void PreviewPlayButton::setShowsPause(bool showsPause) {
    m_showsPause = showsPause;
    setAccessibleName(showsPause ? QStringLiteral("Pause") : QStringLiteral("Play"));
    setToolTip(accessibleName());
    update();
}

void PreviewPlayButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, isHovered() ? 160 : 128));
    painter.drawEllipse(QRectF(rect()));
    const IconLibrary &icons = IconLibrary::shared();
    const std::optional<Icon> icon =
        icons.templateIcon(m_showsPause ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    // Without the symbol the disc stays painted and only the icon is left out.
    if (!icon)
        return;
    // Centres the icon: (48 - 18) / 2 leaves 15 pixels on each side.
    const QRectF box((width() - playIconSide) / 2, (height() - playIconSide) / 2, playIconSide, playIconSide);
    icons.paint(painter, box, *icon, Qt::white);
}

} // namespace tarvel
