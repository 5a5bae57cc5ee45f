#pragma once

#include "settings/appaccentcolor.h"

#include <QColor>
#include <QWidget>

namespace tarvel {

class AppSettings;
class SettingsSwitch;

// A settings row: the title (12) at the left and a switch at the right, tinted with the accent colour the
// user chose (lime while none is chosen) for the current appearance; it recolours as soon as the accent
// changes. The row holds no setting: its creator binds it (settingsbindings.h), and it only shows a value
// and reports the user's flips.
class SettingsToggleRow final : public QWidget {
    Q_OBJECT

public:
    SettingsToggleRow(const QString &title, AppSettings &appSettings, QWidget *parent = nullptr);

    // The switch's tint for `accent` in the dark or light appearance.
    static QColor tint(AppAccentColor accent, bool isDark);

    QString title() const { return m_title; }
    bool isOn() const;
    // Shows `on` without reporting it.
    void setOn(bool on);
    SettingsSwitch *switchControl() const { return m_switch; }

signals:
    void toggled(bool on);

private:
    QString m_title;
    SettingsSwitch *m_switch = nullptr;
};

} // namespace tarvel
