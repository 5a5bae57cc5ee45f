#pragma once

#include "model/librarysettings.h"
#include <QObject>

#include <functional>

namespace tarvel {

class LibraryManager;
class NotificationCenter;

// The settings screen's working copy of the open library's settings. A page edits it one field at a time:
// with a library open, the edit is applied to the library manager's current settings (not to a copy that
// may have gone stale) and the result goes to LibraryManager::updateLibrarySettings when it differs from
// the copy. The copy is read again from the manager whenever a library opens or its settings change
// ("libraryDidOpen", "librarySettingsDidChange"), so a screen opened on one library never writes that
// library's settings into the next one after a switch.
//
// Without an open library the edit changes only the copy: the manager stores nothing then, and the next
// screen starts again from the manager's settings.
//
// A main-thread object.
class WorkingLibrarySettings final : public QObject {
    Q_OBJECT

public:
    WorkingLibrarySettings(LibraryManager &manager, NotificationCenter &notifications, LibrarySettings initial,
                           QObject *parent = nullptr);

    const LibrarySettings &value() const { return m_value; }

    // Applies `change` as described above and emits changed() when the copy changed.
    void edit(const std::function<void(LibrarySettings &)> &change);

signals:
    void changed();

private:
    // Takes the manager's settings as the copy.
    void reload();

    LibraryManager &m_manager;
    LibrarySettings m_value;
};

} // namespace tarvel
