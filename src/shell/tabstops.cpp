#include "shell/tabstops.h"

#include "design/keyboardfocusring.h"

#include <QApplication>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace tarvel::tabstops {

namespace {

bool isStop(const QWidget &widget) {
    return (widget.focusPolicy() & Qt::TabFocus) && widget.isEnabled() && !widget.focusProxy() &&
           !qobject_cast<const QScrollArea *>(&widget);
}

bool showsRing(const QWidget &control) {
    const auto *ring = control.findChild<KeyboardFocusRing *>(QString(), Qt::FindDirectChildrenOnly);
    return ring && ring->isShown();
}

// What of a scroll area's content shows with a stop that Tab reached: where the content lists several
// children (a list's rows), the one holding the stop, with the ring of the text field it holds, when it
// fits in the view; else the stop alone. Bringing only the stop in left a row taller than its control cut
// at the view's edge, and the area's own scrolling after Tab does nothing once the stop shows. A content
// of one child is a page, not a row: showing all of it moved a settings page off its top padding.
QRect revealedAround(const QWidget &stop, const QScrollArea &area) {
    const QWidget *content = area.widget();
    const QRect stopRect(stop.mapTo(content, QPoint()), stop.size());
    const QList<QWidget *> children = content->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    if (std::count_if(children.begin(), children.end(),
                      [](const QWidget *child) { return !child->isHidden(); }) < 2)
        return stopRect;
    const QWidget *item = &stop;
    while (item->parentWidget() != content)
        item = item->parentWidget();
    const QRect itemRect = item->geometry().united(stopRect);
    const QSize view = area.viewport()->size();
    return itemRect.height() <= view.height() && itemRect.width() <= view.width() ? itemRect : stopRect;
}

// A stop reached from outside a scroll area is scrolled into view, as Tab within the area does.
void scrollIntoView(QWidget &stop) {
    for (QWidget *ancestor = stop.parentWidget(); ancestor && !ancestor->isWindow();
         ancestor = ancestor->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(ancestor);
        if (!area || area->widget() == &stop || !area->widget() || !area->widget()->isAncestorOf(&stop))
            continue;
        const QRect shown = revealedAround(stop, *area);
        const int halfWidth = shown.width() - shown.width() / 2;
        const int halfHeight = shown.height() - shown.height() / 2;
        area->ensureVisible(shown.x() + shown.width() / 2, shown.y() + shown.height() / 2, halfWidth,
                            halfHeight);
    }
}

} // namespace

QList<QWidget *> membersOf(const QList<QWidget *> &regions) {
    if (regions.isEmpty())
        return {};
    QList<QList<QWidget *>> byRegion(regions.size());
    QWidget *window = regions.first()->window();
    QWidget *widget = window;
    do {
        for (qsizetype index = 0; index < regions.size(); ++index) {
            QWidget *region = regions[index];
            if (widget == region || (region->isAncestorOf(widget) && widget->isVisibleTo(region))) {
                byRegion[index].append(widget);
                break;
            }
        }
        widget = widget->nextInFocusChain();
    } while (widget && widget != window);
    QList<QWidget *> members;
    for (const QList<QWidget *> &region : std::as_const(byRegion))
        members.append(region);
    return members;
}

QList<QWidget *> in(const QList<QWidget *> &regions) {
    QList<QWidget *> stops = membersOf(regions);
    stops.removeIf([](const QWidget *widget) { return !isStop(*widget); });
    return stops;
}

bool moveFocus(const QList<QWidget *> &regions, bool next) {
    const QList<QWidget *> members = membersOf(regions);
    QWidget *current = QApplication::focusWidget();
    qsizetype index = current ? members.indexOf(current) : (next ? -1 : members.size());
    if (index < 0 && current)
        return false;
    // From a member that is no stop itself (a clicked container), the walk goes on from where it lies.
    for (qsizetype step = 0; step < members.size(); ++step) {
        index = (index + (next ? 1 : -1) + members.size()) % members.size();
        QWidget *candidate = members[index];
        if (!isStop(*candidate))
            continue;
        // The only stop there is keeps the focus; without its ring (a notice's one button, focused quietly
        // as its card opened) it is focused again by the key, so that Tab shows where the keyboard is.
        if (candidate == current && showsRing(*current))
            return true;
        // The focus leaves first, so that no scroll area it leaves still counts it as its focus widget
        // and scrolls back to it once the move is done (a grid scrolled to its middle on Tab).
        if (current)
            current->clearFocus();
        candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        scrollIntoView(*candidate);
        return true;
    }
    return false;
}

void placeAfter(QWidget *anchor, const QList<QWidget *> &stops) {
    QWidget *previous = anchor;
    for (QWidget *stop : stops) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

void placeInFocusChain(QWidget &region, const QList<QWidget *> &stops) {
    QWidget *previous = region.previousInFocusChain();
    while (previous != &region && !(previous->focusPolicy() & Qt::TabFocus))
        previous = previous->previousInFocusChain();
    if (previous != &region)
        placeAfter(previous, stops);
}

} // namespace tarvel::tabstops
