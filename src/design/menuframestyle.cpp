#include "design/menuframestyle.h"

#include "design/deferrediconstyle.h"
#include "design/tokencolors.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace tarvel {

MenuFrameStyle::MenuFrameStyle(QStyle *base)
    : QProxyStyle(base) {}

void MenuFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_PanelMenu)
        return;
    // Fusion fills the menu with its base colour lightened by 8 % and edges it in one pixel of its window
    // colour darkened; that edge is cleared to the fill and drawn again as the hairline.
    const QRect edge = option->rect.adjusted(0, 0, -1, -1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(option->palette.base().color().lighter(108), 1));
    painter->drawRect(edge);
    painter->setPen(QPen(colors::borderInteractiveDefault().resolve(), 1));
    painter->drawRect(edge);
    painter->restore();
}

QStyle *makeApplicationStyle() {
    return new MenuFrameStyle(new DeferredIconStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
}

} // namespace tarvel
