#include "design/tokenmenu.h"

#include "design/iconlibrary.h"
#include "design/tokencolors.h"

#include <QIcon>
#include <QStyleOptionMenuItem>

namespace tarvel {

QAction *TokenMenu::addDestructiveAction(const QString &text) {
    QAction *action = addAction(text);
    m_destructiveActions.append(action);
    return action;
}

namespace {

// The check mark in the item's text colour, and in its highlighted text colour while the pointer or the
// arrows rest on it.
QIcon checkMark(const QPalette &palette, double devicePixelRatio) {
    const std::optional<Icon> check = IconLibrary::shared().templateIcon(QStringLiteral("checkmark"));
    if (!check)
        return {};
    constexpr double side = 12;
    QIcon icon;
    icon.addPixmap(IconLibrary::shared().pixmap(*check, side, devicePixelRatio, palette.color(QPalette::Text)),
                   QIcon::Normal);
    icon.addPixmap(
        IconLibrary::shared().pixmap(*check, side, devicePixelRatio, palette.color(QPalette::HighlightedText)),
        QIcon::Active);
    return icon;
}

} // namespace

void TokenMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const {
    QMenu::initStyleOption(option, action);
    if (option->checkType == QStyleOptionMenuItem::NonExclusive && action->icon().isNull()) {
        option->checkType = QStyleOptionMenuItem::NotCheckable;
        option->icon = action->isChecked() ? checkMark(option->palette, devicePixelRatioF()) : QIcon();
    }
    if (!isDestructive(action))
        return;
    // A disabled item keeps the disabled colours, and the highlighted item its highlighted text.
    const QColor danger = colors::actionsDangerDefault().resolve();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            option->palette.setColor(group, role, danger);
}

} // namespace tarvel
