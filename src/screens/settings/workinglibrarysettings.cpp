// The settings screen's working copy of the open library's settings.

#include "screens/settings/workinglibrarysettings.h"

#include "library/librarymanager.h"
#include "library/librarynotification.h"
#include "platform/notificationcenter.h"

namespace tarvel {

WorkingLibrarySettings::WorkingLibrarySettings(LibraryManager &manager, NotificationCenter &notifications,
                                               LibrarySettings initial, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_value(std::move(initial)) {
    // Observers go with this object.
    const auto reloadOn = [this](const Notification &) { reload(); };
    notifications.observe(LibraryNotification::libraryDidOpen, this, reloadOn);
    notifications.observe(LibraryNotification::librarySettingsDidChange, this, reloadOn);
}

void WorkingLibrarySettings::edit(const std::function<void(LibrarySettings &)> &change) {
    const bool libraryOpen = m_manager.currentLibrary.get().has_value();
    LibrarySettings edited = libraryOpen ? m_manager.librarySettings.get() : m_value;
    change(edited);
    if (edited == m_value)
        return;
    m_value = edited;
    emit changed();
    // Posts "librarySettingsDidChange", which reloads the same value. A settings file that cannot be
    // written is the manager's to print; the panel goes on with the value shown.
    if (libraryOpen)
        (void)m_manager.updateLibrarySettings(edited);
}

void WorkingLibrarySettings::reload() {
    const LibrarySettings current = m_manager.librarySettings.get();
    if (current == m_value)
        return;
    m_value = current;
    emit changed();
}

} // namespace tarvel
