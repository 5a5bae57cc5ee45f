/*
 * Elides text by its pixel width in the menu's own font.
 */
#include "shell/menuitemtext.h"

#include <QFontMetrics>
#include <QMenu>

namespace tarvel {

QString menuItemText(const QString &text, const QMenu &menu) {
    return QFontMetrics(menu.font()).elidedText(text, Qt::ElideRight, maximumMenuItemTextWidth);
}

} // namespace tarvel
