#pragma once

#include <QString>

namespace tarvel {

// The names of the notifications declared with the application settings, posted through the default
// NotificationCenter with no object and no userInfo.
struct SettingsNotification final {
    SettingsNotification() = delete;

    // Every assignment of AppSettings::accentColor; views recolour what they painted with the accent.
    static inline const QString appearanceDidChange = QStringLiteral("TarvelAppearanceDidChange");
    // Every assignment of AppSettings::showSidebarCounts.
    static inline const QString sidebarSettingsDidChange = QStringLiteral("sidebarSettingsDidChange");
    // Every assignment of AppSettings::useGlassControls; the toolbar reads the switch again.
    static inline const QString glassControlsSettingDidChange = QStringLiteral("glassControlsSettingDidChange");
    // The sidebar's extension and model cards ask for the settings on their tab.
    static inline const QString openWebCaptureSettings = QStringLiteral("openWebCaptureSettings");
    static inline const QString openAISettings = QStringLiteral("openAISettings");
    // A vision model was downloaded or deleted in the settings.
    static inline const QString aiModelStateDidChange = QStringLiteral("aiModelStateDidChange");
};

} // namespace tarvel
