#include "design/keyboardfocusring.h"

#include "design/controlpainting.h"
#include "design/lastinputorigin.h"

#include <QApplication>
#include <QFocusEvent>
#include <QWidget>

namespace tarvel {

namespace {

// The focus leaves and returns for these without the user moving it. It also leaves for the menu bar while
// Alt and the arrows walk its menus, and for a control of a popover that the control opened (Tab among
// its colours), and it comes back from there as the menu bar or the popover closes.
bool keepsTheFocusWhereItWas(QEvent::Type type, Qt::FocusReason reason) {
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return true;
    if (type != QEvent::FocusOut)
        return false;
    // Qt names the control that has the focus now before it tells the one that lost it.
    const QWidget *now = QApplication::focusWidget();
    return reason == Qt::MenuBarFocusReason || (now && now->window()->windowType() == Qt::Popup);
}

// The menu bar gives the focus back for Esc or a command chosen there: after keys, ringed.
bool isKeyboardReason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason || reason == Qt::MenuBarFocusReason;
}

} // namespace

KeyboardFocusRing::KeyboardFocusRing(QWidget *control)
    : QObject(control)
    , m_control(control) {
    control->installEventFilter(this);
    connect(&LastInputOrigin::shared(), &LastInputOrigin::pointerPressed, this, [this] {
        if (m_fromKeyboard)
            setFromKeyboard(false);
    });
}

KeyboardFocusRing *KeyboardFocusRing::paintedBy(QWidget *control, QWidget *drawer) {
    auto *ring = new KeyboardFocusRing(control);
    connect(ring, &KeyboardFocusRing::shownChanged, drawer, qOverload<>(&QWidget::update));
    return ring;
}

bool KeyboardFocusRing::isShown() const {
    return m_fromKeyboard && m_control->hasFocus();
}

void KeyboardFocusRing::paint(QPainter &painter, const QRectF &rect, double radius) const {
    if (isShown())
        painting::focusRing(painter, rect, radius);
}

void KeyboardFocusRing::setFromKeyboard(bool fromKeyboard) {
    m_fromKeyboard = fromKeyboard;
    m_control->update();
    if (const bool shown = isShown(); shown != m_reportedShown) {
        m_reportedShown = shown;
        emit shownChanged(shown);
    }
}

bool KeyboardFocusRing::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (keepsTheFocusWhereItWas(event->type(), reason))
            setFromKeyboard(m_fromKeyboard);
        else
            setFromKeyboard(event->type() == QEvent::FocusIn && isKeyboardReason(reason) &&
                            LastInputOrigin::shared().wasKeyboard());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tarvel
