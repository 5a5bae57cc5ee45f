#include "design/lastinputorigin.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace tarvel {

LastInputOrigin &LastInputOrigin::shared() {
    // Owned by the application object, so made again for an application made after it.
    static QPointer<LastInputOrigin> origin;
    if (!origin)
        origin = new LastInputOrigin(QCoreApplication::instance());
    return *origin;
}

LastInputOrigin::LastInputOrigin(QObject *parent)
    : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool LastInputOrigin::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    // A key that a shortcut takes (Esc closing a card, say) reaches no widget as a key press; the override
    // that asks whether the focus wants it first is all that is seen of it.
    case QEvent::ShortcutOverride:
        m_wasKeyboard = true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        // Seen again for each widget the press travels up to; telling it each time does no harm.
        m_wasKeyboard = false;
        emit pointerPressed();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tarvel
