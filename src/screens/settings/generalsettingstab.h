#pragma once

#include <QWidget>

namespace tarvel {

class AppSettings;
class SettingsAccentColorRow;
class SettingsPickerRow;
class SettingsToggleRow;

// The General tab: the card "Appearance" (colour scheme and accent colour) and the card "Sidebar" (item
// counts). Every control writes its application setting at once, and the setting applies itself (the
// design system follows the appearance and accent; the sidebar follows its counts); the tab saves nothing.
class GeneralSettingsTab final : public QWidget {
    Q_OBJECT

public:
    explicit GeneralSettingsTab(AppSettings &appSettings, QWidget *parent = nullptr);

    SettingsPickerRow *colorSchemeRow() const { return m_colorScheme; }
    SettingsAccentColorRow *accentColorRow() const { return m_accentColor; }
    SettingsToggleRow *itemCountsRow() const { return m_itemCounts; }

private:
    SettingsPickerRow *m_colorScheme = nullptr;
    SettingsAccentColorRow *m_accentColor = nullptr;
    SettingsToggleRow *m_itemCounts = nullptr;
};

} // namespace tarvel
