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

// Lets the arrow keys move the focus among `members`, choices in reading order, as in a group of radio
// buttons: Left to the previous one and Right to the next, with the focus ring. In one line Up and Down do
// the same; where the choices lie in more lines (a grid of swatches, a column) Up and Down move to the
// nearest choice in the line above or below. Tab still visits each, and Space or Return picks the one
// focused.
void moveFocusWithArrows(const QList<QWidget *> &members);

} // namespace tarvel
