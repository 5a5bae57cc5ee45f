#include "design/menuframestyle.h"

#include "design/deferrediconstyle.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace tarvel {

namespace {

// How far a separator stays from the menu's sides, as Fusion leaves it.
constexpr int separatorInset = 5;
// How far from the fill towards the text the menu's lines lie.
constexpr double lineStrength = 0.25;

} // namespace

QColor MenuFrameStyle::menuFill(const QPalette &palette) { return palette.base().color().lighter(108); }

QColor MenuFrameStyle::menuLine(const QPalette &palette) {
    const QColor fill = menuFill(palette);
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    const auto towardsText = [](double from, double to) { return from + (to - from) * lineStrength; };
    return QColor::fromRgbF(float(towardsText(fill.redF(), text.redF())),
                            float(towardsText(fill.greenF(), text.greenF())),
                            float(towardsText(fill.blueF(), text.blueF())));
}

MenuFrameStyle::MenuFrameStyle(QStyle *base)
    : QProxyStyle(base) {}

void MenuFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_PanelMenu)
        return;
    // Fusion fills the menu with its base colour lightened by 8 % and edges it in one pixel of its window
    // colour darkened; that edge is drawn again in the menu's line colour.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(menuLine(option->palette), 1));
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

void MenuFrameStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const {
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    // The menu bar holds the keys with no menu open (Alt pressed alone, Esc from one of its menus): Fusion
    // marks a title only while its menu is open, so the keys were in the bar with nothing to show where. The
    // title they are on is drawn as with its menu open.
    if (element == CE_MenuBarItem && item && (item->state & State_Selected) &&
        !(item->state & State_Sunken) && widget && widget->hasFocus()) {
        QStyleOptionMenuItem keyed = *item;
        keyed.state |= State_Sunken;
        QProxyStyle::drawControl(element, &keyed, painter, widget);
        return;
    }
    // A titled separator keeps Fusion's drawing; the menus here have none.
    if (element != CE_MenuItem || !item || item->menuItemType != QStyleOptionMenuItem::Separator ||
        !item->text.isEmpty()) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // One pixel across the middle of the item, on the menu's fill.
    const QRect &rect = item->rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(QRect(rect.left() + separatorInset, rect.center().y(), rect.width() - 2 * separatorInset, 1),
                      menuLine(item->palette));
    painter->restore();
}

QStyle *makeApplicationStyle() {
    return new MenuFrameStyle(new DeferredIconStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
}

} // namespace tarvel
