/*
 * The fill comes first and the outline second, both with the same corner radius, so the hairline
 * stays visible along the fill's edge.
 */
#include "shell/modalsurface.h"

#include "shell/modalcard.h"
#include "design/controlpainting.h"
#include "design/tokencolors.h"

#include <QPainter>

namespace tarvel {

void paintModalSurface(QPainter &painter, const QRect &rect) {
    painting::fillRounded(painter, rect, ModalCard::cornerRadius, colors::surfaceOverlay().resolve());
    painting::outlineRounded(painter, rect, ModalCard::cornerRadius, colors::borderSubtle().resolve());
}

} // namespace tarvel
