#pragma once

#include <QPixmap>
#include <QSizeF>
#include <QString>

namespace tarvel {

// The pictures of the grid's empty states ("all", "folder", "favorites", "recent", "untagged", "trash",
// "searching"): a small fan of thumbnail cards with the collection's symbol on an accent badge, drawn
// from the design system's tokens and icon set in the colours of the current appearance, 256 × 160 at
// 1x, for a screen of `devicePixelRatio`. Draw again after an appearance change. Null for another name.
QPixmap emptyStateIllustration(const QString &name, double devicePixelRatio);

// The size of every picture at 1x.
inline constexpr QSizeF emptyStateIllustrationSize(256, 160);

} // namespace tarvel
