#pragma once

class QWidget;

namespace tarvel {

// A view that builds a control again in place of one that goes (a list rebuilt when what it lists changed)
// hands the keyboard from the old control to the new one: the focus, when the old one has it, and the
// focus that a card opened from the old one gives back as it closes. Without it the focus of a hidden
// control moves on along the window's chain, and a card closing gives it to no control at all. `standIn`
// must be shown already: Qt gives a hidden widget the focus only once it shows, for no reason of the user's.
void handOverFocus(QWidget &gone, QWidget &standIn);

} // namespace tarvel
