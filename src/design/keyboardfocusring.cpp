#include "design/keyboardfocusring.h"

#include "design/controlpainting.h"
#include "design/lastinputorigin.h"

#include <QFocusEvent>
#include <QWidget>

namespace tarvel {

namespace {

// The focus leaves and returns for these without the user moving it.
bool keepsTheFocusWhereItWas(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

bool isKeyboardReason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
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
        if (keepsTheFocusWhereItWas(reason))
            setFromKeyboard(m_fromKeyboard);
        else
            setFromKeyboard(event->type() == QEvent::FocusIn && isKeyboardReason(reason) &&
                            LastInputOrigin::shared().wasKeyboard());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tarvel
