// The General tab of the settings screen.

#include "screens/settings/generalsettingstab.h"

#include "screens/settings/settingsaccentcolorrow.h"
#include "screens/settings/settingsbindings.h"
#include "screens/settings/settingscard.h"
#include "screens/settings/settingsrule.h"
#include "settings/appsettings.h"

#include <QVBoxLayout>

namespace tarvel {

namespace {

// Passed to the picker as its naming function. A free function has no tr() of its own, so the call
// is qualified and the texts stay in the tab's translation context.
QString appearanceModeName(AppearanceMode mode) {
    switch (mode) {
    case AppearanceMode::system:
        return GeneralSettingsTab::tr("System");
    case AppearanceMode::light:
        return GeneralSettingsTab::tr("Light");
    case AppearanceMode::dark:
        return GeneralSettingsTab::tr("Dark");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new mode is left out.
    return {};
}

// Counts from 0 up to pink, so the enumerators must stay numbered without gaps and pink must stay
// the last. An accent added after it would be missing from the row.
QList<AppAccentColor> allAccentColors() {
    QList<AppAccentColor> accents;
    for (int index = 0; index <= int(AppAccentColor::pink); ++index)
        accents.append(AppAccentColor(index));
    return accents;
}

} // namespace

GeneralSettingsTab::GeneralSettingsTab(AppSettings &appSettings, QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *appearance = new SettingsCard(tr("Appearance"), {}, SettingsCard::defaultPadding,
                                        SettingsCard::defaultPadding, this);
    m_colorScheme = settingsbindings::makePicker<AppearanceMode>(
        tr("Color scheme"), appSettings.appearanceMode,
        {AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark}, appearanceModeName, appearance);
    appearance->contentLayout()->addWidget(m_colorScheme);
    appearance->contentLayout()->addWidget(new SettingsRule(appearance));
    m_accentColor = new SettingsAccentColorRow(tr("Accent color"), allAccentColors(), appearance);
    // The row starts from the stored accent; the observer below keeps it in step when the setting
    // changes later, from wherever that comes.
    m_accentColor->setSelection(appSettings.accentColor.get());
    appSettings.accentColor.observe(m_accentColor, [this](AppAccentColor accent) { m_accentColor->setSelection(accent); });
    // A choice is written only to the setting. The lambda holds the settings by reference, so they
    // must outlive this tab.
    connect(m_accentColor, &SettingsAccentColorRow::chosen, this,
            [&appSettings](AppAccentColor accent) { appSettings.accentColor.set(accent); });
    appearance->contentLayout()->addWidget(m_accentColor);
    layout->addWidget(appearance);

    auto *sidebar = new SettingsCard(tr("Sidebar"), {}, SettingsCard::defaultPadding, SettingsCard::defaultPadding, this);
    m_itemCounts = new SettingsToggleRow(tr("Show item counts"), appSettings, sidebar);
    settingsbindings::bindToggle(*m_itemCounts, appSettings.showSidebarCounts);
    sidebar->contentLayout()->addWidget(m_itemCounts);
    layout->addWidget(sidebar);
}

} // namespace tarvel
