#include "shell/tabstops.h"

#include <QApplication>
#include <QScrollArea>
#include <QWidget>

namespace tarvel::tabstops {

namespace {

bool isStop(const QWidget &widget) {
    return (widget.focusPolicy() & Qt::TabFocus) && widget.isEnabled() && !widget.focusProxy() &&
           !qobject_cast<const QScrollArea *>(&widget);
}

// A stop reached from outside a scroll area is scrolled into view, as Tab within the area does.
void scrollIntoView(QWidget &stop) {
    for (QWidget *ancestor = stop.parentWidget(); ancestor && !ancestor->isWindow();
         ancestor = ancestor->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(ancestor); area && area->widget() != &stop)
            area->ensureWidgetVisible(&stop, 0, 0);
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
        if (candidate == current)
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
