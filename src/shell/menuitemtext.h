#pragma once

#include <QString>

class QMenu;

namespace tarvel {

// The widest a menu item's text is drawn: a longer one (a library named at length) is cut with "…" so
// the menu never stretches across the screen.
inline constexpr int maximumMenuItemTextWidth = 320;

// `text` as an item of `menu` shows it: whole when it fits the width above, else cut at its end.
QString menuItemText(const QString &text, const QMenu &menu);

} // namespace tarvel
