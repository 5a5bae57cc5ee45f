#pragma once

#include "model/library.h"
#include "platform/uuid.h"

#include <QList>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace tarvel {

// The recent libraries in the switcher's order: by name, compared as the user's language sorts, ignoring
// case; libraries with equal names keep their recent order. The list given is not changed.
QList<Library> librariesByName(QList<Library> libraries);

// The menu that the sidebar's library header pops up: one item per recent library in name order, the
// open one checked; a separator when there is any; then "Manage Libraries" (disabled without
// `onManage`). The caller pops it up and deletes it.
QMenu *makeLibrarySwitcherMenu(const QList<Library> &recentLibraries, const std::optional<Uuid> &currentLibraryID,
                               std::function<void(const Library &)> onSwitch, std::function<void()> onManage,
                               QWidget *parent);

} // namespace tarvel
