// The keyboard carried from a control that goes to the one built in its place.

#include "shell/focushandover.h"

#include "design/lastinputorigin.h"
#include "shell/mainwindow.h"
#include "shell/modalstack.h"

#include <QWidget>

namespace tarvel {

void handOverFocus(QWidget &gone, QWidget &standIn) {
    if (gone.hasFocus())
        standIn.setFocus(LastInputOrigin::shared().focusReason());
    if (MainWindow *window = MainWindow::containing(&standIn))
        window->modalStack().passFocusReturn(gone, standIn);
}

} // namespace tarvel
