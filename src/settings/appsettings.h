#pragma once

#include "settings/appaccentcolor.h"
#include "settings/appearancemode.h"
#include "settings/capturebridgedefaults.h"
#include "settings/maximportwidth.h"
#include "settings/settingvalue.h"

#include <QObject>

#include <optional>

namespace tarvel {

// The application-wide preferences, one SettingValue per user-defaults key ("app.…"). Creating it
// registers each key's default and reads each preference once; assigning one writes it at once and,
// for the accent colour, the sidebar counts and the glass controls, posts its notification
// (SettingsNotification) on every assignment, also of the value already held.
//
// A main-thread object. The application uses shared(), over the standard user defaults and the default
// notification center; tests make their own over a UserDefaults in a temporary folder.
class AppSettings final : public QObject {
    Q_OBJECT

    // Declared before the preferences, which are made over it.
    UserDefaults &m_defaults;

public:
    // The application's settings, created on first use on the main thread; never destroyed.
    static AppSettings &shared();

    // `defaults` and `notifications` must outlive the settings. The first form posts on the default center.
    explicit AppSettings(UserDefaults &defaults, QObject *parent = nullptr);
    AppSettings(UserDefaults &defaults, NotificationCenter &notifications, QObject *parent = nullptr);
    ~AppSettings() override;

    UserDefaults &defaults() const { return m_defaults; }

    // ---- Appearance (the design system's Appearance follows both and repaints every window) ----
    SettingValue<AppearanceMode> appearanceMode{m_defaults, QStringLiteral("app.appearance.mode"),
                                                AppearanceMode::system};
    SettingValue<AppAccentColor> accentColor{m_defaults, QStringLiteral("app.appearance.accentColor"),
                                             AppAccentColor::defaultColor};
    // Whether the toolbar shows its glass controls. Always on at start: a stored false is overwritten at
    // creation, so only a change made during the run counts.
    SettingValue<bool> useGlassControls{m_defaults, QStringLiteral("app.appearance.useGlassControls"), true};

    // ---- Sounds (the sound manager plays an event when the master switch and its own are on) ----
    SettingValue<bool> soundsEnabled{m_defaults, QStringLiteral("app.sounds.enabled"), true};
    SettingValue<double> soundsVolume{m_defaults, QStringLiteral("app.sounds.volume"), 1.0};
    SettingValue<bool> soundImportComplete{m_defaults, QStringLiteral("app.sounds.importComplete"), true};
    SettingValue<bool> soundTrashItem{m_defaults, QStringLiteral("app.sounds.trashItem"), true};
    SettingValue<bool> soundCopySuccess{m_defaults, QStringLiteral("app.sounds.copySuccess"), true};
    SettingValue<bool> soundDragDrop{m_defaults, QStringLiteral("app.sounds.dragDrop"), true};
    SettingValue<bool> soundProcessComplete{m_defaults, QStringLiteral("app.sounds.processComplete"), true};

    // ---- Import ----
    // Images wider than maxImportWidth are scaled down to it when they are imported.
    SettingValue<bool> resizeOnImport{m_defaults, QStringLiteral("app.import.resizeOnImport"), false};
    SettingValue<MaxImportWidth> maxImportWidth{m_defaults, QStringLiteral("app.import.maxImportWidth"),
                                                MaxImportWidth::w1920};
    // The folder the user last imported from: the import chooser opens there next time (none: nothing
    // imported through it yet).
    SettingValue<std::optional<QString>> lastImportFolder{m_defaults, QStringLiteral("app.import.lastFolder"),
                                                          std::nullopt};

    // ---- Capture bridge (read at launch to start or stop it) ----
    SettingValue<bool> webCaptureBridgeEnabled{m_defaults, QStringLiteral("app.webCapture.bridge.enabled"),
                                               CaptureBridgeDefaults::enabled};
    SettingValue<qint64> webCaptureBridgePort{m_defaults, QStringLiteral("app.webCapture.bridge.port"),
                                              CaptureBridgeDefaults::port};
    // Kept with the user defaults, whose file only the owner may read.
    SettingValue<QString> webCaptureBridgeToken{m_defaults, QStringLiteral("app.webCapture.bridge.token"),
                                                CaptureBridgeDefaults::token()};
    // Registered and read for the extension's later features; nothing assigns them yet.
    SettingValue<bool> webCaptureInAppURLCaptureEnabled{
        m_defaults, QStringLiteral("app.webCapture.inAppURLCapture.enabled"), true};
    SettingValue<bool> webCaptureFullPageEnabled{m_defaults, QStringLiteral("app.webCapture.fullPage.enabled"), false};
    SettingValue<bool> webCaptureSiteAdaptersEnabled{m_defaults, QStringLiteral("app.webCapture.siteAdapters.enabled"),
                                                     false};

    // ---- Sidebar ----
    SettingValue<bool> showSidebarCounts{m_defaults, QStringLiteral("app.sidebar.showCounts"), true};
    // The sidebar's notification cards the user closed; the update card is closed per version (none:
    // not closed yet; assigning none removes the key).
    SettingValue<bool> extensionBannerDismissed{m_defaults, QStringLiteral("app.webCapture.extensionBannerDismissed"),
                                                false};
    SettingValue<bool> modelDownloadBannerDismissed{m_defaults, QStringLiteral("app.ai.modelDownloadBannerDismissed"),
                                                    false};
    SettingValue<std::optional<QString>> updateBannerDismissedVersion{
        m_defaults, QStringLiteral("app.update.bannerDismissedVersion"), std::nullopt};
};

} // namespace tarvel
