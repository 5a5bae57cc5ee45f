#pragma once

#include <QList>
#include <QMenu>

namespace tarvel {

// The application's menu as the design system draws it: destructive items ("Delete Library") draw their
// text in the danger colour of the look the menu is painted in, and a checked item shows a plain check
// mark before its title, an unchecked one nothing (the style's check box draws an empty box beside each
// unchecked item in the light look, and none in the dark). The style draws item text with the palette, so
// the colour is set on each item's style option rather than on the menu, whose other items keep the
// standard text colour.
class TokenMenu final : public QMenu {
    Q_OBJECT

public:
    using QMenu::QMenu;

    QAction *addDestructiveAction(const QString &text);
    bool isDestructive(const QAction *action) const { return m_destructiveActions.contains(action); }

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;

private:
    QList<const QAction *> m_destructiveActions;
};

} // namespace tarvel
