#pragma once

#include <QtContainerFwd>

class QAbstractButton;
class QKeyEvent;
class QWidget;

// The keys that work a focused control, as on this desktop.
namespace tarvel {

// Space, Return or keypad Enter: the keys that press the focused control.
bool isPressKey(const QKeyEvent &event);

// Lets Return and keypad Enter click `button` while it has the focus, as Space does. Qt's buttons leave
// Return to a dialog's default button; on this desktop Return presses the focused button.
void pressWithReturn(QAbstractButton *button);

// Lets the arrow keys move the focus among `members`, a row or column of choices, as in a group of radio
// buttons: Left and Up to the previous one, Right and Down to the next, with the focus ring. Tab still
// visits each, and Space or Return picks the one focused.
void moveFocusWithArrows(const QList<QWidget *> &members);

} // namespace tarvel
