#pragma once

#include <QPoint>

#include <optional>

class QContextMenuEvent;
class QKeyEvent;
class QMenu;

// Context menus as this desktop opens them: a secondary click opens the menu of what is under the pointer, the
// Menu key or Shift+F10 the menu of what has the focus, at its selection.
namespace tarvel {

// The Menu key, or F10 with Shift.
bool isContextMenuKey(const QKeyEvent &event);

// Lets those keys ask the focused widget for its context menu anywhere in the application: the widget is sent a
// QContextMenuEvent with the keyboard reason, which goes up to its parents as a click's does until one shows a
// menu. Of the platforms only X11 sends one, and for the Menu key alone; the one it sends after ours finds our
// menu open and is lost in it, so a key never opens two. One application event filter, installed by the first
// call; views that offer a context menu call it when they are made.
void enableContextMenuKeys();

// Shows `menu` for `event` and returns when it has closed. A click's menu opens at the pointer. A key's opens at
// `keyboardAnchor` (global), where the view shows what the menu is for (by default the middle of the focused
// widget), with its first usable item highlighted; Esc closes it and leaves the focus where it was.
void execContextMenu(QMenu &menu, const QContextMenuEvent &event, std::optional<QPoint> keyboardAnchor = {});
// The same for a menu that lives on after this call (one that deletes itself when it closes): returns at once.
void popUpContextMenu(QMenu &menu, const QContextMenuEvent &event, std::optional<QPoint> keyboardAnchor = {});

} // namespace tarvel
