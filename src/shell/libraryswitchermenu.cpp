// The library switcher's menu.

#include "shell/libraryswitchermenu.h"

#include "shell/menuitemtext.h"
#include "design/tokenmenu.h"

#include <QCollator>
#include <QMenu>

#include <algorithm>

namespace tarvel {

QList<Library> librariesByName(QList<Library> libraries) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A comparison of 0 means neither name goes first, so "Art" and "art" stay in the order they
    // came in, which only a stable sort guarantees.
    std::stable_sort(libraries.begin(), libraries.end(), [&collator](const Library &a, const Library &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return libraries;
}

QMenu *makeLibrarySwitcherMenu(const QList<Library> &recentLibraries, const std::optional<Uuid> &currentLibraryID,
                               std::function<void(const Library &)> onSwitch, std::function<void()> onManage,
                               QWidget *parent) {
    auto *menu = new TokenMenu(parent);
    const QList<Library> libraries = librariesByName(recentLibraries);
    for (const Library &library : libraries) {
        QAction *item = menu->addAction(menuItemText(library.name, *menu));
        item->setCheckable(true);
        // Without an open library the optional is empty and no item is checked. Identifiers are
        // compared because names may repeat.
        item->setChecked(currentLibraryID && *currentLibraryID == library.id);
        // The lambda holds its own copies of the callback and the library, since the lists here
        // are gone by the time an item is clicked. The checked item calls onSwitch as well.
        QObject::connect(item, &QAction::triggered, menu, [onSwitch, library] {
            if (onSwitch)
                onSwitch(library);
        });
    }
    if (!libraries.isEmpty())
        menu->addSeparator();
    QAction *manage = menu->addAction(QMenu::tr("Manage Libraries"));
    // An empty std::function converts to false, which greys the item out.
    manage->setEnabled(bool(onManage));
    QObject::connect(manage, &QAction::triggered, menu, [onManage] {
        if (onManage)
            onManage();
    });
    return menu;
}

} // namespace tarvel
