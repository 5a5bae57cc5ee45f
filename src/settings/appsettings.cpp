/*
 * Builds the preferences over one UserDefaults: the header's member initialisers register and read
 * the keys before the constructor body runs, which then resets one value and ties three to their
 * notifications.
 */
#include "settings/appsettings.h"

#include "platform/notificationcenter.h"
#include "platform/userdefaults.h"
#include "settings/settingsnotification.h"

namespace tarvel {

AppSettings &AppSettings::shared() {
    // Deliberately not deleted, so references to it stay valid while the process exits.
    static AppSettings *settings = new AppSettings(UserDefaults::standard());
    return *settings;
}

AppSettings::AppSettings(UserDefaults &defaults, QObject *parent)
    : AppSettings(defaults, NotificationCenter::defaultCenter(), parent) {
}

AppSettings::AppSettings(UserDefaults &defaults, NotificationCenter &notifications, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults) {
    // The glass controls start on at every launch, and the stored value says so too.
    useGlassControls.store(true);

    // Connected only now, so creation posts nothing; later set() calls do.
    accentColor.announceAssignments(notifications, SettingsNotification::appearanceDidChange);
    showSidebarCounts.announceAssignments(notifications, SettingsNotification::sidebarSettingsDidChange);
    useGlassControls.announceAssignments(notifications, SettingsNotification::glassControlsSettingDidChange);
}

AppSettings::~AppSettings() = default;

} // namespace tarvel
