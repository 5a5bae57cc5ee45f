#pragma once

#include "model/librarysettings.h"
#include "screens/settings/settingspickerrow.h"
#include "screens/settings/settingstogglerow.h"
#include "screens/settings/workinglibrarysettings.h"
#include "settings/settingvalue.h"

#include <QList>

#include <functional>

// Ties the settings rows to what they edit: an application setting (written to the user defaults at once)
// or a field of the screen's working copy of the library's settings. A bound row shows the value, follows
// changes made elsewhere while it lives, and writes each choice of the user.
namespace tarvel::settingsbindings {

inline void bindToggle(SettingsToggleRow &row, SettingValue<bool> &setting) {
    row.setOn(setting.get());
    setting.observe(&row, [&row](bool on) { row.setOn(on); });
    QObject::connect(&row, &SettingsToggleRow::toggled, &row, [&setting](bool on) { setting.set(on); });
}

inline void bindToggle(SettingsToggleRow &row, WorkingLibrarySettings &settings, bool LibrarySettings::*field) {
    row.setOn(settings.value().*field);
    QObject::connect(&settings, &WorkingLibrarySettings::changed, &row,
                     [&row, &settings, field] { row.setOn(settings.value().*field); });
    QObject::connect(&row, &SettingsToggleRow::toggled, &settings,
                     [&settings, field](bool on) { settings.edit([&](LibrarySettings &value) { value.*field = on; }); });
}

// A picker over `options`, named by `displayName`, bound to `setting`.
template <typename T>
SettingsPickerRow *makePicker(const QString &title, SettingValue<T> &setting, const QList<T> &options,
                              std::function<QString(T)> displayName, QWidget *parent) {
    QStringList titles;
    for (const T &option : options)
        titles.append(displayName(option));
    auto *row = new SettingsPickerRow(title, titles, parent);
    row->setCurrentText(displayName(setting.get()));
    setting.observe(row, [row, displayName](const T &value) { row->setCurrentText(displayName(value)); });
    QObject::connect(row, &SettingsPickerRow::chosen, row, [&setting, options](int index) { setting.set(options[index]); });
    return row;
}

} // namespace tarvel::settingsbindings
