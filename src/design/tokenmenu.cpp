#include "design/tokenmenu.h"

#include "design/tokencolors.h"

#include <QStyleOptionMenuItem>

namespace tarvel {

QAction *TokenMenu::addDestructiveAction(const QString &text) {
    QAction *action = addAction(text);
    m_destructiveActions.append(action);
    return action;
}

void TokenMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const {
    QMenu::initStyleOption(option, action);
    if (!isDestructive(action))
        return;
    // A disabled item keeps the disabled colours, and the highlighted item its highlighted text.
    const QColor danger = colors::actionsDangerDefault().resolve();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            option->palette.setColor(group, role, danger);
}

} // namespace tarvel
