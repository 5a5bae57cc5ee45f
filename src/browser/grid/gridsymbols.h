#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace tarvel {

// The symbols the grid draws (file-type placeholders, empty states, menu items), by the names the icon
// library knows them under (a few grid names are mapped to the icon drawn for them), tinted, `size` pixels square at 1x, rendered for a device pixel ratio of `scale`. Null when the
// symbol is unknown.
QPixmap gridSymbol(const QString &name, int size, const QColor &tint, double scale = 1);

} // namespace tarvel
