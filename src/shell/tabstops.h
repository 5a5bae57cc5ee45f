#pragma once

#include <QList>

class QWidget;

// Where Tab stops inside the parts of a window, and the walk from one stop to the next across parts laid
// out in reading order. Qt's own focus chain follows the order in which widgets were made, which for a
// window assembled from lazily built panes is not the order a reader sees them in.
namespace tarvel::tabstops {

// The widgets inside `regions` (each region and its descendants), one region after another and within a
// region in the order of the focus chain. A widget in two regions belongs to the first one named, so a
// region may single out a control of a later, enclosing one. Regions are given shown; widgets hidden
// within them are left out.
QList<QWidget *> membersOf(const QList<QWidget *> &regions);

// The members of `regions` that Tab stops at: enabled controls taking focus by Tab. A widget that hands
// its focus to a proxy is reached as the proxy, and a scroll area only holds controls: the controls in it
// are the stops, not the area.
QList<QWidget *> in(const QList<QWidget *> &regions);

// Moves the focus from the focus widget to the next (or previous) stop in `regions`, wrapping round, as
// Tab (or Shift+Tab) does. With no focus widget it starts at the first (or last) stop. False, moving
// nothing, when there is no stop or the focus is in none of the regions (a card over them, a popover):
// the window's own order holds there.
bool moveFocus(const QList<QWidget *> &regions, bool next);

// Puts `stops` in the focus chain right after `anchor`, in their order. Widgets made after a view took its
// place go to the end of the window's focus chain: Tab would reach them after everything else.
void placeAfter(QWidget *anchor, const QList<QWidget *> &stops);
// placeAfter() the last widget before `region` in the focus chain that Tab stops at: the stops take the
// region's place in the window's order. Nothing moves when no such widget comes before it.
void placeInFocusChain(QWidget &region, const QList<QWidget *> &stops);

} // namespace tarvel::tabstops
