#pragma once

#include <QObject>

namespace tarvel {

// Whether the user's last input came from the keyboard or from a pointer: the other half, beside the
// focus reason, of whether a control shows its keyboard focus ring. Focus that code moves in answer to a
// key (Esc giving the focus back to the button that opened a popover, a card closing under the focus)
// follows the keyboard; the same move after a click does not.
//
// One per application, installed as an application event filter on first use; a main-thread object.
class LastInputOrigin final : public QObject {
    Q_OBJECT

public:
    static LastInputOrigin &shared();

    // True after a key press, false after a press of a mouse button, a touch or a pen; false before either.
    bool wasKeyboard() const { return m_wasKeyboard; }
    // The reason to give for focus that code moves in answer to the last input: a keyboard one after a
    // key, so the ring shows where the focus lands; Qt::OtherFocusReason after the pointer.
    Qt::FocusReason focusReason() const { return m_wasKeyboard ? Qt::ShortcutFocusReason : Qt::OtherFocusReason; }

signals:
    // A mouse button, a finger or a pen went down: the user left the keyboard for the pointer.
    void pointerPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit LastInputOrigin(QObject *parent);

    bool m_wasKeyboard = false;
};

} // namespace tarvel
