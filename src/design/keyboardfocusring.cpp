#include "design/keyboardfocusring.h"

#include "design/controlpainting.h"

#include <QFocusEvent>
#include <QWidget>

namespace tarvel {

namespace {

// The focus leaves and returns for these without the user moving it.
bool keepsTheFocusWhereItWas(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

} // namespace

KeyboardFocusRing::KeyboardFocusRing(QWidget *control)
    : QObject(control)
    , m_control(control) {
    control->installEventFilter(this);
}

bool KeyboardFocusRing::isShown() const {
    return m_fromKeyboard && m_control->hasFocus();
}

void KeyboardFocusRing::paint(QPainter &painter, const QRectF &rect, double radius) const {
    if (isShown())
        painting::focusRing(painter, rect, radius);
}

bool KeyboardFocusRing::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (!keepsTheFocusWhereItWas(reason))
            m_fromKeyboard = event->type() == QEvent::FocusIn &&
                             (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason);
        m_control->update();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tarvel
