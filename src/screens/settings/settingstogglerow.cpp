// The title-and-switch row of the settings cards.

#include "screens/settings/settingstogglerow.h"

#include "design/design.h"
#include "screens/settings/settingsrowtitle.h"
#include "screens/settings/settingsswitch.h"
#include "settings/appsettings.h"

#include <QHBoxLayout>

namespace tarvel {

SettingsToggleRow::SettingsToggleRow(const QString &title, AppSettings &appSettings, QWidget *parent)
    : QWidget(parent)
    , m_title(title) {
    QHBoxLayout *layout = makeSettingsRowLayout(title, this);
    AppSettings *settings = &appSettings;
    // The switch gets a function instead of a fixed colour, so each call reads the accent and the
    // appearance as they are then. The function keeps a bare pointer to the settings, which must
    // therefore outlive the switch.
    m_switch = new SettingsSwitch(
        [settings] { return tint(settings->accentColor.get(), Appearance::shared().isDark()); }, this);
    m_switch->setAccessibleName(title);
    layout->addWidget(m_switch);
    connect(m_switch, &SettingsSwitch::toggled, this, &SettingsToggleRow::toggled);
    // The tint is read while painting: a new accent only needs a repaint.
    appSettings.accentColor.observe(m_switch, [this](AppAccentColor) { m_switch->update(); });
}

QColor SettingsToggleRow::tint(AppAccentColor accent, bool isDark) {
    // `defaultColor` means that no accent was chosen and is swapped for lime before the lookup;
    // another accent passes through unchanged, and `isDark` reaches accentColor() either way.
    return accentColor(isDark, accent == AppAccentColor::defaultColor ? AppAccentColor::lime : accent);
}

bool SettingsToggleRow::isOn() const { return m_switch->isOn(); }

void SettingsToggleRow::setOn(bool on) { m_switch->setOn(on); }

} // namespace tarvel
