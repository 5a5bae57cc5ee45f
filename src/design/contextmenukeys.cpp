/*
 * Turns the context menu keys into the event a click would cause, and opens the menus that answer
 * it. An application event filter catches the key at a widget and sends it the request; the view
 * that responds hands the event to one of the two opening functions, blocking or not. Both share
 * one helper, which picks the position and, for a key, arranges the highlight before the menu
 * shows.
 */
#include "design/contextmenukeys.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace tarvel {

bool isContextMenuKey(const QKeyEvent &event) {
    // Only the keypad bit is ignored; the rest must match exactly, so Ctrl+Shift+F10 does not
    // count.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (event.key() == Qt::Key_Menu)
        return modifiers == Qt::NoModifier;
    return event.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
}

namespace {

class ContextMenuKeys final : public QObject {
public:
    explicit ContextMenuKeys(QObject *application)
        : QObject(application) {
        application->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return QObject::eventFilter(watched, event);
        const auto &key = static_cast<const QKeyEvent &>(*event);
        auto *widget = static_cast<QWidget *>(watched);
        if (!isContextMenuKey(key) || !widget->isEnabled())
            return QObject::eventFilter(watched, event);
        // A repeat is swallowed without a request, so a held key asks once.
        if (!key.isAutoRepeat()) {
            // Where X11 puts its own: the text cursor of a field, the middle of any other widget.
            const QPoint point = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            QContextMenuEvent request(QContextMenuEvent::Keyboard, point, widget->mapToGlobal(point), key.modifiers());
            QApplication::sendEvent(widget, &request);
        }
        return true;
    }
};

// Highlights the first usable item once the menu shows: showing it clears what was highlighted before.
void highlightFirstItemWhenShown(QMenu &menu) {
    QAction *first = nullptr;
    for (QAction *action : menu.actions()) {
        if (action->isVisible() && action->isEnabled() && !action->isSeparator()) {
            first = action;
            break;
        }
    }
    if (!first)
        return;
    // The handle exists only once connect has returned, yet the lambda needs it to disconnect
    // itself, so the two share it on the heap.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu, first = QPointer<QAction>(first), connection] {
        QObject::disconnect(*connection);
        // Queued so that it runs after the menu has shown. By then the action may be gone, the
        // menu closed or another item active, hence the checks.
        QMetaObject::invokeMethod(
            &menu, [&menu, first] {
                if (first && menu.isVisible() && !menu.activeAction())
                    menu.setActiveAction(first);
            },
            Qt::QueuedConnection);
    });
}

QPoint prepare(QMenu &menu, const QContextMenuEvent &event, std::optional<QPoint> keyboardAnchor) {
    if (event.reason() != QContextMenuEvent::Keyboard)
        return event.globalPos();
    highlightFirstItemWhenShown(menu);
    return keyboardAnchor.value_or(event.globalPos());
}

} // namespace

void enableContextMenuKeys() {
    // Owned by the application object, so made again for an application made after it.
    static QPointer<ContextMenuKeys> keys;
    if (!keys)
        keys = new ContextMenuKeys(QCoreApplication::instance());
}

void execContextMenu(QMenu &menu, const QContextMenuEvent &event, std::optional<QPoint> keyboardAnchor) {
    menu.exec(prepare(menu, event, keyboardAnchor));
}

void popUpContextMenu(QMenu &menu, const QContextMenuEvent &event, std::optional<QPoint> keyboardAnchor) {
    menu.popup(prepare(menu, event, keyboardAnchor));
}

} // namespace tarvel
