#pragma once

// Walking a screen with the keyboard as a user does: real Tab, Space and Return presses sent to whatever
// has the focus, and whether a control shows its keyboard focus ring. Header-only, for the test areas
// that link the design layer.

#include "design/keyboardfocusring.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QList>
#include <QStringList>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>

namespace tarvel::test {

// Presses `key` where the platform delivers it: to an open popup (its focused control, else the popup
// itself, which takes the keys while the focus below keeps its place), else where the keyboard focus is (on
// the active window when nothing has it).
inline void pressOnFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget *target = QApplication::activePopupWidget();
    if (target && target->focusWidget())
        target = target->focusWidget();
    if (!target)
        target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    if (target)
        QTest::keyClick(target, key, modifiers);
}

// The controls Tab visits from the current focus, in order, until the focus comes back to one already
// visited (at most `limit` presses). `atEachStop` sees each control as Tab reaches it.
inline QList<QWidget *> tabCycle(int limit = 300, const std::function<void(QWidget *)> &atEachStop = {}) {
    QList<QWidget *> visited;
    for (int press = 0; press < limit; ++press) {
        pressOnFocus(Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        if (!focused || visited.contains(focused))
            break;
        visited.append(focused);
        if (atEachStop)
            atEachStop(focused);
    }
    return visited;
}

// tabCycle() turned round to begin at `first` (empty when Tab never reaches it).
inline QList<QWidget *> tabCycleFrom(const QWidget *first, int limit = 300) {
    const QList<QWidget *> cycle = tabCycle(limit);
    const qsizetype start = cycle.indexOf(const_cast<QWidget *>(first));
    if (start < 0)
        return {};
    return cycle.mid(start) + cycle.first(start);
}

// Presses Tab until `target` has the focus; false when a whole cycle passes without it.
inline bool tabTo(const QWidget *target, int limit = 300) {
    QList<QWidget *> visited;
    for (int press = 0; press < limit; ++press) {
        pressOnFocus(Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        if (focused == target)
            return true;
        if (!focused || visited.contains(focused))
            return false;
        visited.append(focused);
    }
    return false;
}

// Whether `control` draws its keyboard focus ring now.
inline bool showsFocusRing(const QWidget *control) {
    const auto *ring = control->findChild<KeyboardFocusRing *>(QString(), Qt::FindDirectChildrenOnly);
    return ring && ring->isShown();
}

// Whether the window looks different around `stop` with the keyboard's focus on it than without: the
// ring as the user sees it, whoever draws it and whatever covers it. A control that takes typing is looked
// at around the box that holds it, where its ring goes, and not inside itself: its own caret would tell
// the two apart with no ring at all. The focus is left on `stop`.
inline bool ringIsVisible(QWidget *stop) {
    QWidget *window = stop->window();
    const bool takesTyping = stop->testAttribute(Qt::WA_InputMethodEnabled) && stop->parentWidget();
    const QWidget *owner = takesTyping ? stop->parentWidget() : stop;
    const QRect own(stop->mapTo(window, QPoint()), stop->size());
    const QRect around =
        QRect(owner->mapTo(window, QPoint()), owner->size()).adjusted(-3, -3, 3, 3).intersected(window->rect());
    const auto look = [&] {
        QImage image = window->grab(around).toImage();
        if (takesTyping) {
            // The painter draws in the picture's logical pixels, as `own` is given.
            QPainter painter(&image);
            painter.fillRect(own.translated(-around.topLeft()), Qt::magenta);
        }
        return image;
    };
    const QImage focused = look();
    stop->clearFocus();
    const QImage unfocused = look();
    stop->setFocus(Qt::TabFocusReason);
    return focused != unfocused;
}

// The stops of one Tab cycle from the current focus that show the user nothing where the focus went.
inline QList<QWidget *> stopsWithoutAVisibleRing() {
    QList<QWidget *> unseen;
    tabCycle(300, [&unseen](QWidget *stop) {
        if (!ringIsVisible(stop))
            unseen.append(stop);
    });
    return unseen;
}

// The widgets named for a failure message: class, and tooltip, accessible name or object name.
inline std::string describe(const QList<QWidget *> &widgets) {
    QStringList names;
    for (const QWidget *widget : widgets) {
        QString name = QString::fromLatin1(widget->metaObject()->className());
        for (const QString &label : {widget->toolTip(), widget->accessibleName(), widget->objectName()}) {
            if (!label.isEmpty()) {
                name += QStringLiteral(" \"%1\"").arg(label);
                break;
            }
        }
        names << name;
    }
    return names.join(QStringLiteral(", ")).toStdString();
}

// The widgets under `root` that draw a keyboard focus ring now.
inline QList<QWidget *> ringedControls(const QWidget *root) {
    QList<QWidget *> ringed;
    for (const KeyboardFocusRing *ring : root->findChildren<KeyboardFocusRing *>())
        if (ring->isShown())
            ringed.append(qobject_cast<QWidget *>(ring->parent()));
    return ringed;
}

} // namespace tarvel::test
