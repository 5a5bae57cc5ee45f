#include "shell/modalsurface.h"

#include "shell/modalcard.h"
#include "design/controlpainting.h"
#include "design/tokencolors.h"

#include <QPainter>

namespace tarvel {

void paintModalSurface(QPainter &painter, const QRect &rect) {
    painter.save();
    painting::fillRounded(painter, rect, ModalCard::cornerRadius, colors::surfaceOverlay().resolve());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors::borderSubtle().resolve(), 1));
    painter.setBrush(Qt::NoBrush);
    const double radius = ModalCard::cornerRadius - 0.5;
    painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

} // namespace tarvel
